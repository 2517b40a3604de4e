#include "TolvaKernel/LibraryDatabase/CollationOrder.h"

#include "TolvaKernel/LibraryDatabase/LibraryCollator.h"
#include "TolvaKernel/LibraryDatabase/UnicodeSQLFunctions.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace Tolva::CollationOrder {

void RowKeys::beginRow()
{
    closeRow();
    open_ = true;
}

void RowKeys::appendTerm(QStringView text)
{
    LibraryCollator::forThisThread().appendSortKey(text, row_);
}

void RowKeys::appendTermOfUtf8(std::string_view utf8)
{
    LibraryCollator::forThisThread().appendSortKeyOfUtf8(utf8, row_);
}

void RowKeys::appendTermKey(std::string_view sortKey)
{
    row_.append(sortKey);
}

void RowKeys::closeRow()
{
    if (!open_)
        return;
    if (blockUsed_ + row_.size() > blockSize) {
        blocks_.push_back(std::make_unique<char[]>(std::max(blockSize, row_.size())));
        blockUsed_ = 0;
    }
    char* stored = blocks_.back().get() + blockUsed_;
    std::copy(row_.begin(), row_.end(), stored);
    blockUsed_ += row_.size();
    rows_.emplace_back(stored, row_.size());
    row_.clear();
    open_ = false;
}

namespace {

// Eight bytes of a key from `offset` on as one number that orders as the bytes do (missing bytes as 0).
std::uint64_t bytesAsNumber(std::string_view key, std::size_t offset)
{
    std::uint64_t number = 0;
    for (std::size_t index = offset; index < offset + 8; ++index)
        number = (number << 8) | (index < key.size() ? std::uint8_t(key[index]) : 0);
    return number;
}

} // namespace

std::vector<std::size_t> RowKeys::order()
{
    closeRow();
    // Most rows differ in their first sixteen bytes: those are compared as two numbers held beside the
    // row, and the keys themselves only on a tie.
    struct Entry {
        std::uint64_t head;
        std::uint64_t next;
        std::size_t row;
    };
    std::vector<Entry> entries(rows_.size());
    for (std::size_t row = 0; row < entries.size(); ++row)
        entries[row] = {bytesAsNumber(rows_[row], 0), bytesAsNumber(rows_[row], 8), row};
    // Each term's key ends in the only 0 byte it holds, so comparing whole row keys as bytes compares
    // the terms in turn; equal keys keep their row order. Past matching heads the rest decides: the
    // zero padding of a short key never matches real bytes of another, as every key holds exactly as
    // many 0 bytes as it has terms.
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        if (a.head != b.head)
            return a.head < b.head;
        if (a.next != b.next)
            return a.next < b.next;
        const std::string_view keyA = rows_[a.row];
        const std::string_view keyB = rows_[b.row];
        const int byKey = keyA.substr(std::min<std::size_t>(16, keyA.size()))
                              .compare(keyB.substr(std::min<std::size_t>(16, keyB.size())));
        return byKey != 0 ? byKey < 0 : a.row < b.row;
    });
    std::vector<std::size_t> order(entries.size());
    std::transform(entries.begin(), entries.end(), order.begin(), [](const Entry& entry) { return entry.row; });
    return order;
}

std::vector<std::size_t> sortableOrder(const std::vector<QString>& texts)
{
    RowKeys keys;
    for (const QString& text : texts) {
        keys.beginRow();
        keys.appendTerm(UnicodeSQLFunctions::sortableTransform(text));
    }
    return keys.order();
}

} // namespace Tolva::CollationOrder
