#include "TolvaCore/Library/Reading/SongTitleIndex.h"

#include <QStringMatcher>

namespace Tolva {

SongTitleIndex::SongTitleIndex(std::uint64_t version, std::vector<Entry> entries)
    : version_(version), entries_(std::move(entries))
{
}

std::vector<QString> SongTitleIndex::identifiersContaining(const QString& foldedQuery) const
{
    std::vector<QString> found;
    const QStringMatcher matcher(foldedQuery, Qt::CaseSensitive);
    for (const Entry& entry : entries_)
        if (matcher.indexIn(entry.foldedTitle) >= 0)
            found.push_back(entry.identifier);
    return found;
}

} // namespace Tolva
