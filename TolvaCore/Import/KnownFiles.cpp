#include "TolvaCore/Import/KnownFiles.h"

#include "TolvaCore/Import/FileStore.h"

#include <QUrl>

#include <algorithm>
#include <iterator>

namespace Tolva {

namespace {

// The listed stamp of the file at `at` of the whole import, none where the listing gave none.
std::optional<SizeAndTime> stampAt(const std::vector<std::optional<SizeAndTime>>& stamps, qsizetype at)
{
    return at < static_cast<qsizetype>(stamps.size()) ? stamps[static_cast<std::size_t>(at)] : std::nullopt;
}

} // namespace

KnownFiles::KnownFiles(const FileStore& store, Lookup lookUp, bool keepsFilesOutside, CopiesLookup findCopies)
    : store_(store), lookUp_(std::move(lookUp)), keepsFilesOutside_(keepsFilesOutside), findCopies_(std::move(findCopies))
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

std::vector<std::optional<QString>> KnownFiles::songsFor(const QStringList& resolvedPaths, const Stamps& stamps,
                                                         std::vector<CopiedFile>* learned) const
{
    // A part at a time: the names of a large import are never all held at once.
    std::vector<std::optional<QString>> songs;
    songs.reserve(static_cast<std::size_t>(resolvedPaths.size()));
    for (qsizetype start = 0; start < resolvedPaths.size(); start += filesPerLookup) {
        std::vector<std::optional<QString>> part = songsForPart(resolvedPaths.mid(start, filesPerLookup), start, stamps, learned);
        std::move(part.begin(), part.end(), std::back_inserter(songs));
    }
    return songs;
}

std::vector<std::optional<QString>> KnownFiles::songsByCopiedStamp(const QStringList& resolvedPaths, qsizetype first,
                                                                   const Stamps& stamps) const
{
    std::vector<std::optional<QString>> songs(static_cast<std::size_t>(resolvedPaths.size()));
    if (!findCopies_)
        return songs;
    std::vector<QString> sources;
    std::vector<qsizetype> asking;
    for (qsizetype index = 0; index < resolvedPaths.size(); ++index) {
        if (stampAt(stamps, first + index) && !holds(resolvedPaths[index])) {
            sources.push_back(resolvedPaths[index]);
            asking.push_back(index);
        }
    }
    const std::vector<std::optional<CopiedFile>> rows = findCopies_(sources);
    // A row stands for its file while the copy's name does: a copy deleted since is made again.
    std::vector<QString> copies;
    std::vector<qsizetype> matching;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const std::optional<CopiedFile>& copied = rows[row];
        if (copied && copied->stamp == stampAt(stamps, first + asking[row]) && !copied->songID.startsWith(u'/')
            && !copied->songID.startsWith(QLatin1String("file:"))) {
            copies.push_back(copied->songID);
            matching.push_back(asking[row]);
        }
    }
    const std::vector<bool> standing = store_.present(copies);
    for (std::size_t match = 0; match < copies.size(); ++match) {
        if (standing[match])
            songs[static_cast<std::size_t>(matching[match])] = std::move(copies[match]);
    }
    return songs;
}

std::vector<std::optional<QString>> KnownFiles::songsForPart(const QStringList& resolvedPaths, qsizetype first, const Stamps& stamps,
                                                             std::vector<CopiedFile>* learned) const
{
    std::vector<std::optional<QString>> songs = songsByCopiedStamp(resolvedPaths, first, stamps);
    // The others by their own names, then those of their earlier copy.
    struct Candidates {
        QStringList names;
        qsizetype own = 0; // the first `own` names are the file's, the rest its copy's
    };
    std::vector<Candidates> candidates(songs.size());
    std::vector<QString> asked;
    for (qsizetype index = 0; index < resolvedPaths.size(); ++index) {
        const auto at = static_cast<std::size_t>(index);
        if (songs[at])
            continue;
        const QString& path = resolvedPaths[index];
        const std::optional<SizeAndTime> stamp = stampAt(stamps, first + index);
        Candidates& names = candidates[at];
        names.names = namesOf(path);
        names.own = names.names.size();
        if (!holds(path)) {
            if (const std::optional<QString> copy = store_.flatCopyOf(path, stamp))
                names.names << namesOf(*copy);
        }
        asked.insert(asked.end(), names.names.begin(), names.names.end());
    }
    const std::vector<QString> found = lookUp_(asked);
    const QSet<QString> known(found.begin(), found.end());
    for (std::size_t at = 0; at < songs.size(); ++at) {
        const QStringList& names = candidates[at].names;
        const auto match = std::find_if(names.begin(), names.end(), [&](const QString& name) { return known.contains(name); });
        if (match == names.end())
            continue;
        songs[at] = *match;
        // Known by its copy's look: the row lets the next import know it by its listing alone.
        const std::optional<SizeAndTime> stamp = stampAt(stamps, first + static_cast<qsizetype>(at));
        if (learned && match - names.begin() >= candidates[at].own && stamp)
            learned->push_back(CopiedFile{resolvedPaths[static_cast<qsizetype>(at)], *stamp, *match});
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
