// How LibraryUpdateHelper reads files: through its extractor's pool and metadata cache, so a file
// whose stamp did not change is not read again and one unreadable file never stops a pass.
#include "TolvaCore/Maintenance/LibraryUpdateHelper.h"

#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Maintenance/MaintenanceLog.h"
#include "TolvaCore/Maintenance/MusicFolderScanner.h"
#include "TolvaCore/Metadata/FileStamp.h"
#include "TolvaCore/Metadata/SongDataSong.h"

#include <QStringList>

#include <mutex>

namespace Tolva {

namespace {

SongList songsFrom(const std::vector<SongDataContainer>& records)
{
    SongList songs;
    songs.reserve(records.size());
    for (const SongDataContainer& record : records)
        songs.push_back(makeSong(record));
    return songs;
}

QStringList pathList(const std::vector<QString>& files)
{
    return QStringList(files.begin(), files.end());
}

} // namespace

bool LibraryUpdateHelper::cacheIsCurrent(const QString& path)
{
    // The cache is keyed by the path free of symbolic links, as the extractor reads it.
    const QString resolved = MusicFolderScanner::resolved(path);
    const std::optional<FileStamp> stamp = FileStamp::of(resolved);
    return stamp && services_.extractor->cache().entry(resolved, stamp->modificationDate, stamp->size);
}

int LibraryUpdateHelper::streamFiles(Library& library, const std::vector<QString>& files)
{
    if (files.empty())
        return 0;
    // The pool hands batches out from several threads; the library takes them one at a time.
    std::mutex writing;
    const ExtractionResult result = services_.extractor->extractSongDataStreaming(
        pathList(files), batchSize,
        [&](std::vector<SongDataContainer> records) {
            const SongList songs = songsFrom(records);
            std::lock_guard lock(writing);
            library.updates().persistChangesTo(songs);
        },
        [this](double fraction) { aggregator_.update(LibraryUpdatePhase::extractMetadata, fraction); });
    noteFailures(result.failures);
    return static_cast<int>(files.size());
}

SongList LibraryUpdateHelper::extractSongs(const std::vector<QString>& files)
{
    if (files.empty())
        return {};
    ExtractionResult result = services_.extractor->extractSongData(pathList(files));
    noteFailures(std::move(result.failures));
    return songsFrom(result.records);
}

void LibraryUpdateHelper::noteFailures(std::vector<ExtractionFailure> failures)
{
    for (const ExtractionFailure& failure : failures)
        Maintenance::debugLine(QStringLiteral("LibraryUpdateHelper"),
                               QStringLiteral("Skipped unreadable file (%1): %2")
                                   .arg(failure.code == MetadataReadErrorCode::notFound ? QStringLiteral("not found")
                                                                                        : QStringLiteral("not audio"),
                                        failure.path));
    std::lock_guard lock(mutex_);
    lastFailures_ = std::move(failures);
}

std::vector<ExtractionFailure> LibraryUpdateHelper::lastExtractionFailures() const
{
    std::lock_guard lock(mutex_);
    return lastFailures_;
}

} // namespace Tolva
