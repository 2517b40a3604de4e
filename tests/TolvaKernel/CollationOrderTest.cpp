#include "TolvaKernel/LibraryDatabase/CollationOrder.h"
#include "TolvaKernel/LibraryDatabase/UnicodeSQLFunctions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

using namespace Tolva;

namespace {

// The order the collation itself gives, term after term, ties kept in row order.
std::vector<std::size_t> referenceOrder(const std::vector<CollationOrder::Terms>& rows)
{
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        for (std::size_t term = 0; term < 3; ++term) {
            if (const int c = UnicodeSQLFunctions::compareCaseInsensitive(rows[a][term], rows[b][term]))
                return c < 0;
        }
        return false;
    });
    return order;
}

TEST(CollationOrder, OrdersAsTheCollationDoesWithTiesInRowOrder)
{
    const std::vector<QString> texts = {
        "", " ", "a", "A", "á", "Á", "b", "B", "ä", "z", "Z", "ß", "ss", "SS", "_x", "-x", "1", "10", "9", "Ω",
        "ω", "日本", "Æther", "aether", "Zoë", "zoe", "ÉTÉ", "été", "ete", "x y", "xy", "Ǆ", "ǆ",
    };
    std::mt19937 random(11);
    std::uniform_int_distribution<std::size_t> pick(0, texts.size() - 1);
    std::vector<CollationOrder::Terms> rows;
    for (int index = 0; index < 3000; ++index)
        rows.push_back({texts[pick(random)], texts[pick(random)], texts[pick(random)]});

    EXPECT_EQ(CollationOrder::sorted(rows), referenceOrder(rows));
    EXPECT_TRUE(CollationOrder::sorted({}).empty());
}

} // namespace
