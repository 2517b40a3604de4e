#pragma once

#include <QString>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Tolva {

// Orders rows of texts as the library database's collation orders them (COLLATE unicode_caseinsensitive
// on each term in turn), for listings too long to sort inside SQLite, where every comparison decodes
// both texts and collates them again. Each row gets one key, its terms' collation sort keys one after
// another, and rows are sorted by comparing keys as bytes.
namespace CollationOrder {

// The keys of many rows. A row's key is built in a scratch buffer and then stored in blocks that never
// move, so growing the store copies nothing.
class RowKeys {
public:
    // Starts the next row; its terms follow.
    void beginRow();
    void appendTerm(QStringView text);
    void appendTermOfUtf8(std::string_view utf8);
    // A term whose sort key is already known (from LibraryCollator::appendSortKey).
    void appendTermKey(std::string_view sortKey);
    // The permutation that puts the rows in order; rows with equal keys keep their relative order.
    std::vector<std::size_t> order();

private:
    void closeRow();

    static constexpr std::size_t blockSize = 1 << 20;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t blockUsed_ = blockSize;
    std::vector<std::string_view> rows_;
    std::string row_;
    bool open_ = false;
};

// The permutation that puts `texts` in the order of COLLATE unicode_sortable: each text without its
// leading sort prefix, collated as the library collates. Texts that collate alike keep their order in
// `texts`. Each text is collated once, for its sort key, instead of at every comparison.
std::vector<std::size_t> sortableOrder(const std::vector<QString>& texts);

// Puts `items` in the order a permutation from `order` gives (item i moves to where i is listed),
// moving each item once and allocating no second list.
template <class T>
void applyOrder(std::vector<T>& items, const std::vector<std::size_t>& order)
{
    std::vector<bool> placed(items.size());
    for (std::size_t start = 0; start < items.size(); ++start) {
        if (placed[start])
            continue;
        T held = std::move(items[start]);
        std::size_t position = start;
        for (;;) {
            placed[position] = true;
            const std::size_t source = order[position];
            if (source == start) {
                items[position] = std::move(held);
                break;
            }
            items[position] = std::move(items[source]);
            position = source;
        }
    }
}


} // namespace CollationOrder
} // namespace Tolva
