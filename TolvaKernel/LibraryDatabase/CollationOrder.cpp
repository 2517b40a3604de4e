#include "TolvaKernel/LibraryDatabase/CollationOrder.h"

#include "TolvaKernel/LibraryDatabase/LibraryCollator.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace Tolva::CollationOrder {

void RowKeys::reserve(std::size_t rows, std::size_t bytesPerRow)
{
    starts_.reserve(rows);
    bytes_.reserve(rows * bytesPerRow);
}

void RowKeys::beginRow()
{
    starts_.push_back(bytes_.size());
}

void RowKeys::appendTerm(QStringView text)
{
    LibraryCollator::forThisThread().appendSortKey(text, bytes_);
}

void RowKeys::appendTermOfUtf8(std::string_view utf8)
{
    LibraryCollator::forThisThread().appendSortKeyOfUtf8(utf8, bytes_);
}

void RowKeys::appendTermKey(std::string_view sortKey)
{
    bytes_.append(sortKey);
}

std::vector<std::size_t> RowKeys::order() const
{
    const auto key = [&](std::size_t row) {
        const std::size_t end = row + 1 < starts_.size() ? starts_[row + 1] : bytes_.size();
        return std::string_view(bytes_).substr(starts_[row], end - starts_[row]);
    };
    // Most rows differ in their first eight bytes: those are compared as one number held beside the
    // row, and the keys themselves only on a tie.
    struct Entry {
        std::uint64_t head;
        std::size_t row;
    };
    std::vector<Entry> entries(starts_.size());
    for (std::size_t row = 0; row < entries.size(); ++row) {
        const std::string_view bytes = key(row);
        std::uint64_t head = 0;
        for (std::size_t index = 0; index < 8; ++index)
            head = (head << 8) | (index < bytes.size() ? std::uint8_t(bytes[index]) : 0);
        entries[row] = {head, row};
    }
    // Each term's key ends in the only 0 byte it holds, so comparing whole row keys as bytes compares
    // the terms in turn; equal keys keep their row order.
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        if (a.head != b.head)
            return a.head < b.head;
        // Equal heads: the rest decides (a key shorter than eight bytes ends in its head).
        const std::string_view keyA = key(a.row);
        const std::string_view keyB = key(b.row);
        const int byKey = keyA.substr(std::min<std::size_t>(8, keyA.size()))
                              .compare(keyB.substr(std::min<std::size_t>(8, keyB.size())));
        return byKey != 0 ? byKey < 0 : a.row < b.row;
    });
    std::vector<std::size_t> order(entries.size());
    std::transform(entries.begin(), entries.end(), order.begin(), [](const Entry& entry) { return entry.row; });
    return order;
}

std::vector<std::size_t> sorted(const std::vector<Terms>& rows)
{
    RowKeys keys;
    keys.reserve(rows.size(), 48);
    for (const Terms& row : rows) {
        keys.beginRow();
        for (const QString& term : row)
            keys.appendTerm(term);
    }
    return keys.order();
}

} // namespace Tolva::CollationOrder
