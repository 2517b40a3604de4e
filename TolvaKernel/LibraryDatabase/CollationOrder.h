#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Tolva {

// Orders rows of texts as the library database's collation orders them (COLLATE unicode_caseinsensitive
// on each term in turn), for listings too long to sort inside SQLite, where every comparison decodes
// both texts and collates them again. Each row gets one key, its terms' collation sort keys one after
// another, and rows are sorted by comparing keys as bytes.
namespace CollationOrder {

using Terms = std::array<QString, 3>;

// The keys of many rows in one buffer.
class RowKeys {
public:
    void reserve(std::size_t rows, std::size_t bytesPerRow);
    // Starts the next row; its terms follow.
    void beginRow();
    void appendTerm(QStringView text);
    void appendTermOfUtf8(std::string_view utf8);
    // A term whose sort key is already known (from LibraryCollator::appendSortKey).
    void appendTermKey(std::string_view sortKey);
    std::size_t rowCount() const { return starts_.size(); }
    // The permutation that puts the rows in order; rows with equal keys keep their relative order.
    std::vector<std::size_t> order() const;

private:
    std::string bytes_;
    std::vector<std::size_t> starts_;
};

// The permutation that puts `rows` in order; rows equal in every term keep their relative order.
std::vector<std::size_t> sorted(const std::vector<Terms>& rows);

} // namespace CollationOrder
} // namespace Tolva
