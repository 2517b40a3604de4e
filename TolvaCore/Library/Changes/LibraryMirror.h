#pragma once

#include "TolvaCore/Library/Context/LibraryError.h"
#include "TolvaCore/Library/Context/LibraryContext.h"

#include "TolvaKernel/LibraryDatabase/DuplicateRemoval.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace Tolva {

class LibraryEntities;
class LibraryChangeNotifications;

// The writes that keep the library database in step with the library, deduplication, and the start-up
// reads of stored playlists. Writes run on the library's database queue in the order submitted.
class LibraryMirror {
public:
    LibraryMirror(LibraryContext& context, LibraryEntities& entities, LibraryChangeNotifications& changes);
    using DatabaseOperation = std::function<void(LibraryDatabase&)>;
    // The end of a streamed batch: no failure when its songs were written.
    using BatchCompletion = LibraryWriteCompletion;

    // The schema_meta keys of the deduplication and of the fallback import.
    static constexpr const char* lastDedupAtKey = "last_dedup_at";
    static constexpr const char* lastDedupRemovedCountKey = "last_dedup_removed_count";
    static constexpr const char* lastDedupAbortedAtKey = "last_dedup_aborted_at";
    static constexpr const char* lastDedupAbortedStaleCountKey = "last_dedup_aborted_stale_count";
    static constexpr const char* archiveImportedKey = "archive_imported_v1";
    static constexpr int dedupMinimumFileBasedCount = 10;
    static constexpr double dedupMaximumStaleFraction = 0.5;
    static constexpr double dedupIntervalSeconds = 86400.0;

    using WriteCompletion = LibraryWriteCompletion;

    // Later, on the database queue, with the open database. Completes (on that queue) with the error
    // when the write failed or could not be made (no database, a restore restart awaited). Without a
    // completion a failure is reported to the user (reportWriteFailure): no write fails silently.
    void performOnDatabaseQueue(const QString& label, DatabaseOperation operation, WriteCompletion completion = {});
    void mirrorUpsert(const SongList& songs);
    // Keeps stored added dates; the completion runs exactly once with the write's error (on the
    // database queue, or at once when the write cannot be made). Without one, a failure is reported.
    void mirrorUpsertAsync(const SongList& songs, WriteCompletion completion = {});
    // As mirrorUpsertAsync, then announces the batch (at most once per 2 seconds) when it was written.
    void mirrorUpsertStreaming(const SongList& songs, const QSet<QString>& ids, BatchCompletion completion = {});
    // `afterDelete` runs on the database queue once the rows are gone.
    void mirrorDelete(const std::vector<QString>& ids, std::function<void()> afterDelete = {});
    // Now; throws LibraryError when the write failed or could not be made. A replace-all refuses while
    // the library folder is missing or unreadable, and refuses an empty list unless `empty` allows it.
    void mirrorUpsertSync(const SongList& songs, bool replaceAll,
                          SongWrites::EmptyReplacement empty = SongWrites::EmptyReplacement::refuse);
    // Now; throws LibraryError so that callers never leave files moved whose rows kept their old keys.
    int rekeyOrganizedSongs(const std::vector<std::pair<QString, QString>>& oldAndNewIDs);
    void scheduleDeduplication();
    // Whether a deduplication may run now (reads only: any thread).
    bool shouldRunDeduplication(const LibraryDatabase& database);
    void importFallbackSnapshotIfNeeded();
    void removeLegacySidecars();
    // The stored user playlists; throws LibraryError when they cannot be read (the playlists then do
    // not count as loaded, so nothing saves over the stored ones).
    PlaylistList fetchUserPlaylists();
    PlaylistList makeGroupedPlaylists(const QHash<QString, SongList>& groups, const QString& prefix);

    // The current time as schema_meta keeps times: seconds since 1970, the shortest decimal text that
    // reads back as the same double.
    static QString metaTimestampText();

private:
    // The common gate: none while a restore restart is awaited (with the skip line) or without a
    // database.
    std::shared_ptr<LibraryDatabase> mirrorDatabase(std::size_t count, const QString& skipLine) const;
    void writeAsync(const SongList& songs, WriteCompletion then);
    // Background queue: the songs a removal would take, judged by a read; none when there is nothing
    // to do or the removal is refused (the refusal is recorded on the database queue).
    std::optional<DuplicateRemoval::RemovalPlan> planDeduplication(const std::shared_ptr<LibraryDatabase>& database);
    // Database queue: carries out the plan and finishes the run.
    void deduplicate(LibraryDatabase& database, const DuplicateRemoval::RemovalPlan& plan);
    // Database queue: the run is done; records it and announces what went.
    void finishDeduplication(LibraryDatabase& database, int removed);
    // A full refresh announced from the main queue.
    void announceFullRefresh() const;
    static void recordMeta(LibraryDatabase& database, const QString& key, const QString& value);
    PlaylistPtr makeUserPlaylist(const PlaylistRows::StoredPlaylist& stored, const LibraryDatabase& database);
    LibraryContext& context_;
    LibraryEntities& entities_;
    LibraryChangeNotifications& changes_;
};

} // namespace Tolva
