/*
 * Stores identifiers back to back without separators, and in ends_ the offset just past each one.
 * "ab" and "cde" give the bytes "abcde" and the ends 2 and 5, so an identifier starts where the
 * one before it ends. Every append must therefore extend both members together.
 */
#include "TolvaKernel/LibraryDatabase/PackedIdentifiers.h"

#include <unordered_set>

namespace Tolva {

PackedIdentifiers::PackedIdentifiers(const std::vector<QString>& identifiers)
{
    ends_.reserve(identifiers.size());
    for (const QString& identifier : identifiers) {
        const QByteArray utf8 = identifier.toUtf8();
        append(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    }
}

void PackedIdentifiers::append(std::string_view identifier)
{
    bytes_.append(identifier);
    ends_.push_back(bytes_.size());
}

void PackedIdentifiers::append(const PackedIdentifiers& identifiers)
{
    // Taken before the bytes grow, to shift the other list's ends: onto 7 bytes, ends 2 and 5
    // become 9 and 12.
    const std::size_t offset = bytes_.size();
    bytes_.append(identifiers.bytes_);
    for (const std::size_t end : identifiers.ends_)
        ends_.push_back(offset + end);
}

// The view points into bytes_, so an append or clear can invalidate it. An index past the end
// throws std::out_of_range.
std::string_view PackedIdentifiers::at(std::size_t index) const
{
    const std::size_t start = index == 0 ? 0 : ends_.at(index - 1);
    return std::string_view(bytes_).substr(start, ends_.at(index) - start);
}

std::vector<QString> PackedIdentifiers::texts() const
{
    std::vector<QString> texts;
    texts.reserve(ends_.size());
    std::size_t start = 0;
    for (const std::size_t end : ends_) {
        texts.push_back(QString::fromUtf8(bytes_.data() + start, qsizetype(end - start)));
        start = end;
    }
    return texts;
}

bool PackedIdentifiers::containsAny(const QSet<QString>& identifiers) const
{
    if (identifiers.isEmpty() || ends_.empty())
        return false;
    std::vector<std::string> wanted;
    wanted.reserve(std::size_t(identifiers.size()));
    for (const QString& identifier : identifiers)
        wanted.push_back(identifier.toStdString());
    // The set holds views into the strings of wanted, so wanted is complete before this and must
    // outlive it.
    const std::unordered_set<std::string_view> lookup(wanted.begin(), wanted.end());
    std::size_t start = 0;
    for (const std::size_t end : ends_) {
        if (lookup.contains(std::string_view(bytes_).substr(start, end - start)))
            return true;
        start = end;
    }
    return false;
}

} // namespace Tolva
