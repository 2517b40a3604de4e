/*
 * Copies song changes into the library database, removes stale duplicate rows, performs a few
 * start-up steps and builds playlist objects from stored rows or grouped songs. The mirror methods
 * first ask for a database, which is refused while a restore restart is awaited, and then write on
 * the database queue, either queued or waited for. A failure goes to the caller's completion if
 * there is one and otherwise to the change notifications, while the synchronous calls throw.
 * Deduplication passes through a gate, a plan made in the background and a removal on the database
 * queue; a launch flag and values kept in the database decide whether it runs again.
 */
#include "TolvaCore/Library/Changes/LibraryMirror.h"

#include "TolvaCore/Library/Entities/LibraryEntities.h"
#include "TolvaCore/Library/Changes/LibraryChangeNotifications.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Playlists/GroupedPlaylist.h"
#include "TolvaCore/Playlists/UserPlaylist.h"
#include "TolvaCore/References/SongRefManager.h"

#include "TolvaKernel/KernelStorage.h"
#include "TolvaKernel/LibraryDatabase/LibraryFilePaths.h"

#include "VeskKitCore/Clock.h"
#include "VeskKitCore/Console.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace Tolva {

LibraryMirror::LibraryMirror(LibraryContext& context, LibraryEntities& entities, LibraryChangeNotifications& changes)
    : context_(context), entities_(entities), changes_(changes)
{
}

namespace {

// The rows a save of these songs writes, for readers that patch what they hold.
LibraryEntityCache::Change rowsOf(const SongList& songs)
{
    // A set, so a song listed twice is named once in the change.
    QSet<QString> ids;
    for (const SongPtr& song : songs)
        ids.insert(song->identifier());
    return LibraryEntityCache::Change::rows(std::move(ids));
}

const QString restoreSkipEnding = QStringLiteral("; database closed pending restore restart");

// Milliseconds are kept as the fraction: 1700000000250 ms becomes 1700000000.25. The deduplication
// gate subtracts two such values, so both must come from here.
double secondsSince1970Now()
{
    return static_cast<double>(VeskKitCore::Clock::current().now().toMSecsSinceEpoch()) / 1000.0;
}

// A whole decimal number: an optional sign, then digits only, within 64 bits.
std::optional<qint64> strictInteger(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    // The pattern does not bound the length, so the range is checked by the conversion:
    // "9223372036854775807" is accepted, while "9223372036854775808" matches the pattern but
    // overflows and gives none.
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<double> finiteDouble(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed() == text ? text.toDouble(&ok) : 0.0;
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

} // namespace

void LibraryMirror::announceFullRefresh() const
{
    changes_.noteChange(LibraryChangePayload::ChangeKind::fullRefresh);
}

// The shortest form that still parses back to exactly the same double, so finiteDouble recovers
// the stored time without rounding.
QString LibraryMirror::metaTimestampText()
{
    return QString::number(secondsSince1970Now(), 'g', QLocale::FloatingPointShortest);
}

// Returns null while a restore restart is awaited, or when the context has no database; only the
// first case is logged, and only if something is dropped. skipLine must hold a %1 for the count:
// three ids given to mirrorDelete log "Mirror delete skipped — 3 song id(s) dropped; database
// closed pending restore restart".
std::shared_ptr<LibraryDatabase> LibraryMirror::mirrorDatabase(std::size_t count, const QString& skipLine) const
{
    if (context_.isAwaitingRestoreRestart()) {
        if (count > 0)
            context_.debugLog(skipLine.arg(count) + restoreSkipEnding);
        return nullptr;
    }
    return context_.database();
}

// Queues one write and reports its end exactly once. With a completion, both success and failure
// go to it; without one, success is silent and a failure is reported under the label. During a
// pending restore restart the completion is called at once on the caller's thread, otherwise on
// the database queue.
void LibraryMirror::performOnDatabaseQueue(const QString& label, DatabaseOperation operation, WriteCompletion completion)
{
    const auto finish = [this, label, completion](const std::optional<LibraryError>& failure) {
        if (completion) {
            completion(failure);
        } else if (failure) {
            changes_.reportWriteFailure(label, *failure);
        }
    };
    if (context_.isAwaitingRestoreRestart()) {
        finish(LibraryError::databaseUnavailable(label));
        return;
    }
    context_.enqueueOnDatabaseQueue([this, label, operation = std::move(operation), finish] {
        // Looked up when the work runs, not when it is queued, since the database may have been
        // closed while the work waited its turn.
        const auto database = context_.database();
        if (!database) {
            finish(LibraryError::databaseUnavailable(label));
            return;
        }
        try {
            operation(*database);
        } catch (const std::exception& error) {
            context_.logging().log(QStringLiteral("Database mirror %1 failed: %2").arg(label, QString::fromUtf8(error.what())),
                                   VeskKitCore::LogType::error);
            finish(LibraryError::writeFailed(label, error));
            return;
        }
        finish(std::nullopt);
    });
}

// Returns before the rows are written. The songs are captured by value, so the caller may change
// its list meanwhile.
void LibraryMirror::mirrorUpsert(const SongList& songs)
{
    const auto database =
        mirrorDatabase(songs.size(), QStringLiteral("Mirror upsert skipped — %1 song row(s) dropped"));
    if (!database || songs.empty())
        return;
    performOnDatabaseQueue(QStringLiteral("upsert"),
                           [songs](LibraryDatabase& database) { database.writes().saveSongs(songs, false); });
}

// The shared path of the two asynchronous upserts. It calls then without testing it, so then must
// not be empty. Without a database or without songs, then runs before this returns, on the
// caller's thread; otherwise it runs on the database queue after the write. The database is
// checked first, so even an empty list reports a failure when there is none.
void LibraryMirror::writeAsync(const SongList& songs, WriteCompletion then)
{
    const auto database =
        mirrorDatabase(songs.size(), QStringLiteral("Mirror upsert (async) skipped — %1 song row(s) dropped"));
    if (!database) {
        then(LibraryError::databaseUnavailable(QStringLiteral("mirror upsert")));
        return;
    }
    if (songs.empty()) {
        then(std::nullopt);
        return;
    }
    // Holding the shared pointer keeps this database object alive until the write has run.
    context_.enqueueOnDatabaseQueue([this, database, songs, then = std::move(then)] {
        std::optional<LibraryError> failure;
        try {
            database->writes().saveSongs(songs, true);
        } catch (const std::exception& error) {
            context_.logging().log(QStringLiteral("Database mirror upsert (async) failed: ") + QString::fromUtf8(error.what()),
                                  VeskKitCore::LogType::debug);
            failure = LibraryError::writeFailed(QStringLiteral("mirror upsert"), error);
        }
        // The version moves before then is called, so a completion that reads the library again
        // does not find the cache at its old version. This happens after a failed write as well.
        context_.entityCache().bumpVersion(rowsOf(songs));
        then(failure);
    });
}

void LibraryMirror::mirrorUpsertAsync(const SongList& songs, WriteCompletion completion)
{
    if (completion) {
        writeAsync(songs, std::move(completion));
        return;
    }
    // With no completion to receive it, a failure is reported together with the songs that were
    // not saved.
    writeAsync(songs, [this, songs](const std::optional<LibraryError>& failure) {
        if (failure)
            changes_.reportWriteFailure(songs, *failure);
    });
}

void LibraryMirror::mirrorUpsertStreaming(const SongList& songs, const QSet<QString>& ids, BatchCompletion completion)
{
    writeAsync(songs, [this, ids, completion](const std::optional<LibraryError>& failure) {
        if (failure) {
            // A batch that was not written is not announced as added.
            if (completion)
                completion(failure);
            return;
        }
        // The completion is handed on to the notification rather than called here, so success is
        // reported through the announcement and not straight after the write. An empty batch takes
        // this path too, since writeAsync reports it as success.
        changes_.notifyStreamingChange(ids, [completion] {
            if (completion)
                completion(std::nullopt);
        });
    });
}

// afterDelete runs on the database queue, and only after deleteSongs has returned without
// throwing. It is not called when there is no database or no id to delete.
void LibraryMirror::mirrorDelete(const std::vector<QString>& ids, std::function<void()> afterDelete)
{
    const auto database =
        mirrorDatabase(ids.size(), QStringLiteral("Mirror delete skipped — %1 song id(s) dropped"));
    if (!database || ids.empty())
        return;
    performOnDatabaseQueue(QStringLiteral("delete"), [ids, afterDelete = std::move(afterDelete)](LibraryDatabase& database) {
        database.writes().deleteSongs(ids);
        if (afterDelete)
            afterDelete();
    });
}

// Blocks until the write has run on the database queue and throws on failure, so a normal return
// means the rows were saved. The empty argument only has an effect with replaceAll.
void LibraryMirror::mirrorUpsertSync(const SongList& songs, bool replaceAll, SongWrites::EmptyReplacement empty)
{
    const auto database =
        mirrorDatabase(songs.size(), QStringLiteral("Mirror upsert (sync) skipped — %1 song row(s) dropped"));
    if (!database)
        throw LibraryError::databaseUnavailable(QStringLiteral("mirrorUpsertSync"));
    // A replacement can drop rows that are not in songs, so it is refused before anything is
    // written when the music folder cannot be reached. A plain upsert needs no such check.
    if (replaceAll && !LibraryFilePaths::availableMusicFolder()) {
        const QString reason = QStringLiteral("SAFEGUARD: replace-all refused — the library folder is missing or unreadable");
        VeskKitCore::printLine(reason);
        throw LibraryError::removalRefused(reason);
    }
    const QString label = replaceAll ? QStringLiteral("replace-all") : QStringLiteral("upsert");
    try {
        // Capturing by reference is sound only because sync returns after the block has finished;
        // a queued call would need copies.
        context_.databaseQueue().sync([&] {
            if (replaceAll)
                database->writes().replaceAllSongs(songs, true, empty);
            else
                database->writes().saveSongs(songs, true);
        });
    } catch (const std::exception& error) {
        context_.warningLog(QStringLiteral("Database mirror %1 (sync) failed: %2").arg(label, QString::fromUtf8(error.what())));
        // A replacement also affects rows that are not in songs, so naming just these songs would
        // leave readers with stale ones; the default change is passed instead. The version is
        // moved before the throw, because the caller gets no further chance to do it.
        context_.entityCache().bumpVersion(replaceAll ? LibraryEntityCache::Change{} : rowsOf(songs));
        throw LibraryError::writeFailed(QStringLiteral("mirror ") + label, error);
    }
    context_.entityCache().bumpVersion(replaceAll ? LibraryEntityCache::Change{} : rowsOf(songs));
}

// Each pair is the old identifier followed by the new one. Returns the number of rows changed. An
// empty list returns 0 before a database is required, so it succeeds even without one.
int LibraryMirror::rekeyOrganizedSongs(const std::vector<std::pair<QString, QString>>& oldAndNewIDs)
{
    if (oldAndNewIDs.empty())
        return 0;
    const auto database = context_.requireDatabase("rekeyOrganizedSongs");
    int rekeyed = 0;
    try {
        rekeyed = context_.databaseQueue().sync([&] { return database->remapping().remapSongIDs(oldAndNewIDs); });
    } catch (const std::exception& error) {
        throw LibraryError::writeFailed(QStringLiteral("rekeyOrganizedSongs"), error);
    }
    // When no row changed, cached songs and references still match the database, so the rebuild
    // and the full refresh are spared.
    if (rekeyed > 0) {
        context_.debugLog(QStringLiteral("Re-keyed %1 organized song row(s)").arg(rekeyed));
        context_.entityCache().bumpVersion();
        // References hold the songs under their old identifiers until they are resolved again.
        context_.songRefs()->requestRebuild();
        announceFullRefresh();
    }
    return rekeyed;
}

// MARK: Deduplication

void LibraryMirror::scheduleDeduplication()
{
    // No database while a restore restart is awaited.
    const auto database = context_.database();
    if (!database)
        return;
    // The songs' files are judged by a read on the background queue: the database queue, which the
    // import's writes share, gets only the removal of the songs found stale and the run's record.
    VeskKitCore::inBackground(context_.whileAlive([this, database] {
        // The gate comes first because planning reads the songs' files, which is the costly part.
        if (!shouldRunDeduplication(*database))
            return;
        std::optional<DuplicateRemoval::RemovalPlan> plan = planDeduplication(database);
        if (!plan)
            return;
        context_.enqueueOnDatabaseQueue([this, database, plan = std::move(*plan)] {
            // Asked again because another scheduled run may have finished while this one was
            // planning. If that run removed nothing, it has just recorded the time and a count of
            // 0, so this one stops here.
            if (shouldRunDeduplication(*database))
                deduplicate(*database, plan);
        });
    }));
}

// True for the first run of a launch, when the last recorded run removed something, when no usable
// time is recorded, or when the interval has passed. A recorded count of "3" asks for another run
// at once; "0", or text that is not a number, leaves the decision to the time. A failed read also
// answers true, as the removal has its own safeguards in planDeduplication.
bool LibraryMirror::shouldRunDeduplication(const LibraryDatabase& database)
{
    if (!context_.flags.hasRunDedupSinceLaunch.load())
        return true;
    try {
        if (const auto removed = database.maintenance().metaValueForKey(QString::fromLatin1(lastDedupRemovedCountKey)))
            if (const auto count = strictInteger(*removed); count && *count > 0)
                return true;
        const auto lastRun = database.maintenance().metaValueForKey(QString::fromLatin1(lastDedupAtKey));
        const auto lastRunSeconds = lastRun ? finiteDouble(*lastRun) : std::nullopt;
        if (!lastRunSeconds)
            return true;
        return secondsSince1970Now() - *lastRunSeconds >= dedupIntervalSeconds;
    } catch (const std::exception& error) {
        context_.warningLog(QStringLiteral("Dedup gate read failed; running defensively: ") + QString::fromUtf8(error.what()));
        return true;
    }
}

void LibraryMirror::recordMeta(LibraryDatabase& database, const QString& key, const QString& value)
{
    // setMetaValue takes the value first and the key second, the reverse of this method's order;
    // both are strings, so swapping them would still compile.
    database.maintenance().setMetaValue(value, key);
}

// Runs in the background and removes nothing. None means that no removal follows: the folder was
// unavailable, the share of stale songs was refused, or the planning failed. Only the refused
// share sets the launch flag; the other two leave it alone, so a first run of the launch can still
// be tried again.
std::optional<DuplicateRemoval::RemovalPlan> LibraryMirror::planDeduplication(const std::shared_ptr<LibraryDatabase>& database)
{
    try {
        return database->dedup().planRemoval(dedupMinimumFileBasedCount, dedupMaximumStaleFraction);
    } catch (const DedupSafeguardError& refusal) {
        if (refusal.code() == DedupSafeguardErrorCode::musicFolderUnavailable) {
            // Nothing could be judged; the next request tries again.
            context_.debugLog(QStringLiteral("SAFEGUARD: Dedup refused — the library folder is missing or unreadable"));
            return std::nullopt;
        }
        context_.debugLog(QStringLiteral("SAFEGUARD: Dedup refused to remove %1/%2 file-based songs (likely a transient state)")
                     .arg(refusal.staleCount())
                     .arg(refusal.totalFileBased()));
        // This runs off the database queue, so the record is queued there like other writes. It
        // has keys of its own, which leaves the time and count of the last completed run as they
        // were. The flag is set outside the inner try, so it is set even if recording fails.
        context_.enqueueOnDatabaseQueue([this, database, staleCount = refusal.staleCount()] {
            try {
                recordMeta(*database, QString::fromLatin1(lastDedupAbortedAtKey), metaTimestampText());
                recordMeta(*database, QString::fromLatin1(lastDedupAbortedStaleCountKey), QString::number(staleCount));
            } catch (const std::exception& error) {
                // The refusal itself is what matters; its record only informs diagnostics.
                qCWarning(Log::library).noquote() << "The refused deduplication was not recorded:" << error.what();
            }
            context_.flags.hasRunDedupSinceLaunch.store(true);
        });
    } catch (const std::exception& error) {
        context_.warningLog(QStringLiteral("Deduplication failed: ") + QString::fromUtf8(error.what()));
    }
    return std::nullopt;
}

void LibraryMirror::deduplicate(LibraryDatabase& database, const DuplicateRemoval::RemovalPlan& plan)
{
    int removed = 0;
    try {
        // If this throws, neither the flag nor the record changes, so whatever opened the gate for
        // this run can open it for the next.
        removed = database.dedup().remove(plan);
    } catch (const std::exception& error) {
        context_.warningLog(QStringLiteral("Deduplication failed: ") + QString::fromUtf8(error.what()));
        return;
    }
    finishDeduplication(database, removed);
}

void LibraryMirror::finishDeduplication(LibraryDatabase& database, int removed)
{
    context_.flags.hasRunDedupSinceLaunch.store(true);
    // Rows that are gone are announced even when recording the run fails, so no screen keeps them.
    if (removed > 0) {
        context_.debugLog(QStringLiteral("Deduplicated %1 legacy song rows").arg(removed));
        context_.entityCache().bumpVersion();
        announceFullRefresh();
    }
    try {
        recordMeta(database, QString::fromLatin1(lastDedupAtKey), metaTimestampText());
        // This count steers the gate: after a run that removed 12 rows the next request runs again
        // without waiting for the interval, and this repeats until a run removes none and writes
        // "0".
        recordMeta(database, QString::fromLatin1(lastDedupRemovedCountKey), QString::number(removed));
    } catch (const std::exception& error) {
        context_.warningLog(QStringLiteral("Deduplication failed: ") + QString::fromUtf8(error.what()));
    }
}

// MARK: Start-up steps

void LibraryMirror::importFallbackSnapshotIfNeeded()
{
    // No database while a restore restart is awaited.
    const auto database = context_.database();
    if (!database)
        return;
    try {
        // Only the presence of the key counts; its value is not read here.
        if (database->maintenance().metaValueForKey(QString::fromLatin1(archiveImportedKey)))
            return;
        const SongList songs = entities_.allSongs(true);
        context_.debugLog(QStringLiteral("Database: importing %1 songs from in-memory snapshot").arg(songs.size()));
        database->writes().saveSongs(songs, false);
        // Written after the songs, so a save that throws leaves the key missing and the import is
        // tried again at the next call. An empty snapshot also sets it.
        database->maintenance().setMetaValue(VeskKitCore::Clock::current().now().toUTC().toString(Qt::ISODate),
                               QString::fromLatin1(archiveImportedKey));
    } catch (const std::exception& error) {
        context_.warningLog(QStringLiteral("Database: fallback song-snapshot import failed: ") + QString::fromUtf8(error.what()));
    }
}

// Needs no record of having run: names that are gone are skipped, and one that could not be
// removed is tried again at the next call.
void LibraryMirror::removeLegacySidecars()
{
    QString support;
    try {
        support = KernelStorage::applicationSupportURL().toLocalFile();
    } catch (const std::exception& error) {
        qCWarning(Log::library).noquote() << "Legacy side files not checked:" << QString::fromUtf8(error.what());
        return;
    }
    const QDir folder(support);
    for (const QString& name :
         {QStringLiteral("Tolva User Metadata"), QStringLiteral("Tolva Playlist Metadata"), QStringLiteral("Lyrics")}) {
        const QString path = folder.filePath(name);
        const QFileInfo info(path);
        // exists() follows links, so a link whose target is gone reports false; the second test
        // keeps such a link from being passed over.
        if (!info.exists() && !info.isSymLink())
            continue;
        // A link is removed itself, never what it points at.
        const bool removed =
            info.isDir() && !info.isSymLink() ? QDir(path).removeRecursively() : QFile::remove(path);
        VeskKitCore::printLine(removed ? QStringLiteral("[Library] Removed legacy side file ") + name
                                       : QStringLiteral("[Library] Could not remove legacy side file ") + name);
    }
}

// All or nothing: if the songs of one playlist cannot be read, makeUserPlaylist throws and no list
// is returned, so a caller cannot take a partial list for the whole.
PlaylistList LibraryMirror::fetchUserPlaylists()
{
    const auto database = context_.requireDatabase("fetchUserPlaylists");
    std::vector<PlaylistRows::StoredPlaylist> stored;
    try {
        stored = database->playlists().fetchPlaylists();
    } catch (const std::exception& error) {
        context_.warningLog(QStringLiteral("Failed to fetch user playlists: ") + QString::fromUtf8(error.what()));
        throw LibraryError::readFailed(QStringLiteral("fetchUserPlaylists"), error);
    }
    PlaylistList playlists;
    playlists.reserve(stored.size());
    for (const PlaylistRows::StoredPlaylist& row : stored)
        playlists.push_back(makeUserPlaylist(row, *database));
    return playlists;
}

PlaylistPtr LibraryMirror::makeUserPlaylist(const PlaylistRows::StoredPlaylist& stored, const LibraryDatabase& database)
{
    std::vector<SongRecord> records;
    try {
        records = database.lookups().songRecordsMatchingIDs(stored.songIDs);
    } catch (const std::exception& error) {
        throw LibraryError::readFailed(QStringLiteral("fetchUserPlaylists"), error);
    }
    // The lookup is not relied on for order or repeats, so the songs are indexed by identifier and
    // the list is rebuilt from the stored ids. Stored ids A, B, A with B no longer in the library
    // give A, A, both entries sharing one song object.
    QHash<QString, SongPtr> byIdentifier;
    for (const SongPtr& song : entities_.materializeSongs(records, database))
        byIdentifier.insert(song->identifier(), song);
    SongList songs;
    songs.reserve(stored.songIDs.size());
    for (const QString& id : stored.songIDs)
        if (const auto found = byIdentifier.constFind(id); found != byIdentifier.constEnd())
            songs.push_back(*found);

    const PlaylistRecord& record = stored.record;
    auto playlist = std::make_shared<UserPlaylist>(record.name.isEmpty() ? std::nullopt : std::optional<QString>(record.name),
                                                   songs, context_.access());
    playlist->setUuid(record.id);
    // A stored value that matches no known field or direction is ignored, and the playlist keeps
    // the setting it was constructed with.
    if (const auto field = PlaylistSort::fieldFromRawValue(record.sortField))
        playlist->setSortField(*field);
    if (const auto direction = PlaylistSort::directionFromRawValue(record.sortDirection))
        playlist->setSortDirection(*direction);
    playlist->setPlaysShuffled(record.playsShuffled);
    playlist->setViewMode(record.viewMode);
    return playlist;
}

// Makes one playlist for each group. A QHash has no defined order, so the result has none either,
// and a caller that shows the list must sort it.
PlaylistList LibraryMirror::makeGroupedPlaylists(const QHash<QString, SongList>& groups, const QString& prefix)
{
    PlaylistList playlists;
    playlists.reserve(static_cast<std::size_t>(groups.size()));
    for (auto group = groups.constBegin(); group != groups.constEnd(); ++group)
        playlists.push_back(
            std::make_shared<GroupedPlaylist>(group.key(), group.value(), GroupedPlaylist::keyPrefixFor(prefix, group.key()),
                                              context_.access()));
    return playlists;
}

} // namespace Tolva
