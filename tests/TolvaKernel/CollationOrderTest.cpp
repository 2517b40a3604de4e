// The SQL collation and the sort keys order as the platform's collator, ties kept in row order.
#include "TolvaKernel/LibraryDatabase/CollationOrder.h"
#include "TolvaKernel/LibraryDatabase/LibraryCollator.h"
#include "TolvaKernel/LibraryDatabase/UnicodeSQLFunctions.h"

#include <QCollator>
#include <QLocale>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <random>

using namespace Tolva;

namespace {

// The order the collation itself gives, term after term, ties kept in row order.
using Terms = std::array<QString, 3>;

// The order of rows keyed as the song listing keys them.
std::vector<std::size_t> keyedOrder(const std::vector<Terms>& rows)
{
    CollationOrder::RowKeys keys;
    for (const Terms& row : rows) {
        keys.beginRow();
        for (const QString& term : row)
            keys.appendTerm(term);
    }
    return keys.order();
}

std::vector<std::size_t> referenceOrder(const std::vector<Terms>& rows)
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
    std::vector<Terms> rows;
    for (int index = 0; index < 3000; ++index)
        rows.push_back({texts[pick(random)], texts[pick(random)], texts[pick(random)]});

    EXPECT_EQ(keyedOrder(rows), referenceOrder(rows));
    EXPECT_TRUE(keyedOrder({}).empty());
}

} // namespace

namespace {

// The SQL collation and the sort keys come from one collator, which must order as the platform's
// case-insensitive collator does, so that lists sorted in memory and in SQL agree.
TEST(LibraryCollator, OrdersAsThePlatformCollatorAndItsKeysAgree)
{
    const std::vector<QString> texts = {
        "", "a", "A", "á", "b", "ä", "Z", "ß", "ss", "_x", "-x", "1", "10", "9", "Ω", "ω", "日本", "Æther",
        "aether", "Zoë", "zoe", "ÉTÉ", "été", "x y", "xy", "Ǆ", "ǆ", "a\tb", "a b",
    };
    QCollator platform(QLocale::system().language() == QLocale::C ? QLocale(QLocale::English) : QLocale::system());
    platform.setCaseSensitivity(Qt::CaseInsensitive);
    auto& collator = LibraryCollator::forThisThread();
    const auto sign = [](int value) { return (value > 0) - (value < 0); };
    for (const QString& a : texts) {
        for (const QString& b : texts) {
            EXPECT_EQ(sign(collator.compare(a, b)), sign(platform.compare(a, b))) << a.toStdString() << " / " << b.toStdString();
            std::string keyA, keyB;
            collator.appendSortKey(a, keyA);
            collator.appendSortKeyOfUtf8(b.toStdString(), keyB);
            EXPECT_EQ(sign(keyA.compare(keyB)), sign(collator.compare(a, b))) << a.toStdString() << " / " << b.toStdString();
        }
    }
}

} // namespace

namespace {

TEST(CollationOrder, ApplyingAnOrderMovesEveryItemToItsPlace)
{
    std::mt19937 random(5);
    for (const std::size_t size : {0, 1, 2, 7, 500}) {
        std::vector<std::size_t> order(size);
        std::iota(order.begin(), order.end(), std::size_t(0));
        std::shuffle(order.begin(), order.end(), random);
        std::vector<QString> items;
        for (std::size_t index = 0; index < size; ++index)
            items.push_back(QString::number(index));
        CollationOrder::applyOrder(items, order);
        for (std::size_t position = 0; position < size; ++position)
            EXPECT_EQ(items[position], QString::number(order[position])) << size << " at " << position;
    }
}

} // namespace
