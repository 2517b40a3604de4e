#include "TolvaCore/Import/KnownFiles.h"

#include "TolvaCore/Import/FileStore.h"

#include <QUrl>

#include <algorithm>
#include <iterator>

namespace Tolva {

KnownFiles::KnownFiles(const FileStore& store, Lookup lookUp, bool keepsFilesOutside)
    : store_(store), lookUp_(std::move(lookUp)), keepsFilesOutside_(keepsFilesOutside)
{
}

QStringList KnownFiles::namesOf(const QString& resolvedPath) const
{
    // A song kept outside the library folder goes by its absolute path, or by its URL when it has no name.
    QStringList names;
    if (holds(resolvedPath))
        names << resolvedPath.mid(store_.libraryFolder().size() + 1);
    if (keepsFilesOutside_)
        names << resolvedPath << QUrl::fromLocalFile(resolvedPath).toString(QUrl::FullyEncoded);
    return names;
}

std::vector<std::optional<QString>> KnownFiles::songsFor(const QStringList& resolvedPaths,
                                                         const std::vector<std::optional<SizeAndTime>>& stamps) const
{
    // A part at a time: the names of a large import are never all held at once.
    std::vector<std::optional<QString>> songs;
    songs.reserve(static_cast<std::size_t>(resolvedPaths.size()));
    for (qsizetype start = 0; start < resolvedPaths.size(); start += filesPerLookup) {
        std::vector<std::optional<QString>> part = songsForPart(resolvedPaths.mid(start, filesPerLookup), start, stamps);
        std::move(part.begin(), part.end(), std::back_inserter(songs));
    }
    return songs;
}

std::vector<std::optional<QString>> KnownFiles::songsForPart(const QStringList& resolvedPaths, qsizetype first,
                                                             const std::vector<std::optional<SizeAndTime>>& stamps) const
{
    // Each file's own names, then those of its earlier copy.
    std::vector<QStringList> candidates;
    candidates.reserve(static_cast<std::size_t>(resolvedPaths.size()));
    std::vector<QString> asked;
    for (qsizetype index = 0; index < resolvedPaths.size(); ++index) {
        const QString& path = resolvedPaths[index];
        QStringList names = namesOf(path);
        if (!holds(path)) {
            const auto at = static_cast<std::size_t>(first + index);
            if (const std::optional<QString> copy = store_.flatCopyOf(path, at < stamps.size() ? stamps[at] : std::nullopt))
                names << namesOf(*copy);
        }
        asked.insert(asked.end(), names.begin(), names.end());
        candidates.push_back(std::move(names));
    }
    const std::vector<QString> found = lookUp_(asked);
    const QSet<QString> known(found.begin(), found.end());
    std::vector<std::optional<QString>> songs;
    songs.reserve(candidates.size());
    for (const QStringList& names : candidates) {
        const auto match = std::find_if(names.begin(), names.end(), [&](const QString& name) { return known.contains(name); });
        songs.push_back(match == names.end() ? std::nullopt : std::optional<QString>(*match));
    }
    return songs;
}

bool KnownFiles::holds(const QString& resolvedPath) const
{
    return store_.holds(resolvedPath);
}

std::vector<bool> KnownFiles::claim(const std::vector<QString>& songIDs)
{
    std::vector<QString> unclaimed;
    for (const QString& id : songIDs) {
        if (!claimed_.contains(id))
            unclaimed.push_back(id);
    }
    const std::vector<QString> found = lookUp_(unclaimed);
    const QSet<QString> inLibrary(found.begin(), found.end());
    std::vector<bool> fresh;
    fresh.reserve(songIDs.size());
    for (const QString& id : songIDs) {
        const bool isNew = !inLibrary.contains(id) && !claimed_.contains(id);
        if (isNew)
            claimed_.insert(id);
        fresh.push_back(isNew);
    }
    return fresh;
}

} // namespace Tolva
