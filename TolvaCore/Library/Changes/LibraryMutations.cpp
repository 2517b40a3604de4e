/*
 * Adds, deletes and modifies songs in the library database, moves the files of deleted songs to
 * the trash, and announces what changed. An add writes its rows on the database queue, waits, and
 * announces only after the write succeeded. A delete goes from the user's answer to the update
 * operation queue, where the files are dealt with, and then to the mirror, which deletes the rows
 * on the database queue and announces them afterwards. The rescan check compares stored locations
 * with the disk and drops rows only with the safeguard's permission. Throughout, the order is
 * store first, announce second, so that nobody rebuilds from rows that are not yet right.
 */
#include "TolvaCore/Library/Changes/LibraryMutations.h"

#include "TolvaCore/Foundation/AlertPresenting.h"
#include "TolvaCore/Foundation/Archives/ArchivableSong.h"
#include "TolvaCore/Foundation/SharedContainerDefaults.h"
#include "TolvaCore/Library/Entities/LibraryEntities.h"
#include "TolvaCore/Library/Reading/LibraryLookups.h"
#include "TolvaCore/Library/Changes/LibraryMirror.h"
#include "TolvaCore/Library/Changes/LibraryChangeNotifications.h"
#include "TolvaCore/Library/Changes/RemovalSafeguard.h"
#include "TolvaCore/Library/Changes/UpdateOperationQueue.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/Context/QueueOwnerRelease.h"
#include "TolvaCore/Playlists/UserPlaylist.h"

#include "TolvaKernel/LibraryDatabase/LibraryFilePaths.h"
#include "TolvaKernel/LibraryDatabase/SongRecord.h"

#include "VeskKitCore/Console.h"
#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QFileInfo>
#include <QLocale>

namespace Tolva {

// Only references are kept, so every object passed in must outlive this one.
LibraryMutations::LibraryMutations(LibraryContext& context, LibraryEntities& entities, LibraryLookups& lookups, LibraryMirror& mirror, LibraryChangeNotifications& changes, RemovalSafeguard& safeguard, UpdateOperationQueue& updateOperations)
    : context_(context), entities_(entities), lookups_(lookups), mirror_(mirror), changes_(changes), safeguard_(safeguard), updateOperations_(updateOperations)
{
}

namespace {

// The string table for the library's own texts; the plain OK and Cancel labels are looked up
// without it.
const QString libraryTable = QStringLiteral("Library");

// The name under which a flag's change is stamped for cloud sync. A reason without a name, such as
// secondaryMetadata, gives none, and didModifySong then stamps and pushes nothing.
std::optional<QString> flagKey(LibraryEntityModificationReason reason)
{
    switch (reason) {
    case LibraryEntityModificationReason::favorite:
        return QStringLiteral("isFavorite");
    case LibraryEntityModificationReason::hiddenStatus:
        return QStringLiteral("isHidden");
    case LibraryEntityModificationReason::skippedStatus:
        return QStringLiteral("skipWhenShuffling");
    default:
        return std::nullopt;
    }
}

// The identifiers of the songs, each once, in their first order.
std::vector<QString> uniqueIdentifiers(const SongList& songs)
{
    std::vector<QString> ids;
    // The set answers whether an identifier was met and the vector keeps the order: a, b, a gives
    // a, b. Entries must not be null.
    QSet<QString> seen;
    for (const SongPtr& song : songs) {
        const QString id = song->identifier();
        if (!seen.contains(id)) {
            seen.insert(id);
            ids.push_back(id);
        }
    }
    return ids;
}

} // namespace

// Leaves out null entries and system library items, keeping order and duplicates. The delete paths
// filter through this first, which is why the code after them may use each song without a null
// check.
SongList LibraryMutations::fileBasedOnly(const SongList& songs)
{
    SongList kept;
    for (const SongPtr& song : songs)
        if (song && !song->isSystemLibraryItem())
            kept.push_back(song);
    return kept;
}

// Runs on whichever thread calls it: the adding caller's after an add, the database queue after a
// delete. The change is noted before the dynamic lists are updated. An empty set goes with a full
// refresh, where no single songs are named.
void LibraryMutations::finishSongChange(const QSet<QString>& songIDs, LibraryChangePayload::ChangeKind kind)
{
    changes_.noteChange(kind, songIDs);
    changes_.updateDynamicLists();
    context_.setNeedsSave();
}

// MARK: Adding

void LibraryMutations::add(const SongList& songs, const std::function<void()>& completion)
{
    // Not known to be new: a song may already have a row, so the write must look for it and keep
    // its dates.
    addSongs(songs, completion, false);
}

void LibraryMutations::addNew(const SongList& songs)
{
    // A failed write throws out of here, so songs that were not stored are never announced.
    storeNew(songs);
    announceAdded(songs);
}

void LibraryMutations::storeNew(const SongList& songs, const AlongsideWrite& alongside)
{
    writeSongs(songs, true, alongside);
}

void LibraryMutations::announceAdded(const SongList& songs)
{
    // A set, so a song listed twice is announced once. The songs must not be null.
    QSet<QString> ids;
    ids.reserve(static_cast<qsizetype>(songs.size()));
    for (const SongPtr& song : songs)
        ids.insert(song->identifier());
    // Artwork is invalidated before the change is noted, so a reaction to the change does not
    // start from the old artwork.
    context_.neighbours().artwork->invalidateArtwork(songs);
    finishSongChange(ids, LibraryChangePayload::ChangeKind::songsAdded);
}

// Write, announce, completion, in that order and all before returning. When the write throws,
// neither of the other two happens.
void LibraryMutations::addSongs(const SongList& songs, const std::function<void()>& completion, bool knownNew)
{
    writeSongs(songs, knownNew);
    announceAdded(songs);
    if (completion)
        completion();
}

void LibraryMutations::writeSongs(const SongList& songs, bool knownNew, const AlongsideWrite& alongside)
{
    // Bumped before the write is tried, so it has moved even when the write then fails.
    context_.bumpChangeFingerprint();
    context_.debugLog(QStringLiteral("Adding %1 songs to library").arg(songs.size()));
    // Outside the try on purpose of the error's form: what is thrown here reaches the caller as it
    // is, not wrapped as a failed write.
    const auto database = context_.requireDatabase("add");
    try {
        // A song met again (a changed file read anew) keeps the dates it came in.
        const auto store = [&] {
            if (knownNew)
                database->writes().insertNewSongs(songs);
            else
                database->writes().saveSongs(songs, true);
        };
        // The blocks capture locals by reference, which holds only because sync waits for them to
        // end. Without alongside rows the songs are simply stored; with them, songs and rows must
        // share one transaction, and how that is opened depends on whether the songs are known to
        // be new.
        context_.databaseQueue().sync([&] {
            if (!alongside) {
                store();
            } else if (knownNew) {
                // The insert's own transaction takes the alongside rows: under an enclosing one, the
                // inserts would run inside a savepoint.
                database->writes().insertNewSongs(songs, [&] { alongside(*database); });
            } else {
                // The enclosing write spans both steps. The songs go first, since the alongside
                // rows name them.
                database->write("add", [&](SQLite::Database&) {
                    store();
                    alongside(*database);
                });
            }
        });
    } catch (const std::exception& error) {
        context_.warningLog(QStringLiteral("add: upsert failed: ") + QString::fromUtf8(error.what()));
        // After a failure the cache version moves too, so entities cached around the attempt are
        // not taken for the stored state. The error is then rethrown as a LibraryError, the one
        // type callers of add have to expect.
        context_.entityCache().bumpVersion();
        throw LibraryError::writeFailed(QStringLiteral("add"), error);
    }
}

// MARK: Deleting

LibraryMutations::DeleteQuestion LibraryMutations::deleteQuestion(const SongList& songs,
                                                                  const std::optional<QString>& subscribedNote)
{
    // Counts the list as given, so a song listed twice counts twice and its file name appears
    // twice below.
    const qsizetype count = static_cast<qsizetype>(songs.size());
    // The plural form follows the count, and the finished phrase fills the placeholder in the
    // title.
    const QString countPhrase = VeskKitCore::localizedCount("Counts", QT_TRANSLATE_N_NOOP("Counts", "%Ln song(s)"), count);
    QStringList names;
    for (const SongPtr& song : songs)
        names << song->assetUrl().fileName();
    QString message = VeskKitCore::localizedString(QStringLiteral("Alert.ConfirmDelete.Message"), libraryTable)
        + QStringLiteral("\n\n") + names.join(u'\n');
    // The note goes on top: note, blank line, question, blank line, then one file name per line.
    if (subscribedNote)
        message = *subscribedNote + QStringLiteral("\n\n") + message;
    return {VeskKitCore::localizedString(QStringLiteral("Alert.ConfirmDelete.Title"), libraryTable).arg(countPhrase),
            message};
}

void LibraryMutations::deleteSongs(const SongList& songs, const std::function<void()>& completion)
{
    // Without this check deleteSongsAsking would answer false at once, and the completion would
    // run although the user was never asked.
    if (fileBasedOnly(songs).empty())
        return;
    deleteSongsAsking(songs, [completion](bool) {
        if (completion)
            completion();
    });
}

// Asks, and on a yes queues the removal. With nothing file-based to delete it answers false
// without asking.
void LibraryMutations::deleteSongsAsking(const SongList& songs, std::function<void(bool confirmed)> answered)
{
    const SongList kept = fileBasedOnly(songs);
    if (kept.empty()) {
        if (answered)
            answered(false);
        return;
    }
    const LibraryNeighbours services = context_.neighbours();
    const std::vector<SubscribedDelivery> deliveries = services.subscriptions->subscribedDeliveries(kept);
    std::optional<QString> note;
    // The note explains deletion of subscribed songs until the user has once confirmed such a
    // deletion; the stored flag then keeps it away.
    if (!deliveries.empty() && !VeskKitCore::Defaults::boolFor(SharedContainerDefaults::didExplainSubscribedDeletion()))
        note = VeskKitCore::localizedString(QStringLiteral("Alert.ConfirmDelete.SubscribedNote"), libraryTable)
                   .arg(QLocale().createSeparatedList(services.subscriptions->sourceDisplayNames(deliveries)));
    const DeleteQuestion question = deleteQuestion(kept, note);
    const DeleteConfirmationRequest request{question.title, question.message,
                                            VeskKitCore::localizedString(QStringLiteral("Alert.ConfirmDelete.FromLibrary"), libraryTable),
                                            VeskKitCore::localizedString(QStringLiteral("Cancel"))};
    // The answer may come long after this method returned, so the callback holds its own copies of
    // the songs, deliveries and services, and only a weak hold on the library.
    services.deleteConfirmation->confirmDeletion(
        request, [this, alive = context_.weakLibrary(), kept, deliveries, subscriptions = services.subscriptions,
                  alerts = services.alerts, answered](bool confirmed) {
            if (confirmed) {
                if (!deliveries.empty()) {
                    // Set only on a confirmation: a user who cancels sees the note again next
                    // time.
                    VeskKitCore::Defaults::setBool(true, SharedContainerDefaults::didExplainSubscribedDeletion());
                    subscriptions->recordExclusion(deliveries);
                }
                // `this` may be used only while the library is still there. If it is gone, no
                // removal is queued, but the answer below is still passed on.
                if (const auto library = alive.lock())
                    queueFileRemoval(kept, [alerts](const FileRemovalReport& report) {
                        // Only a failed backup raises an alert. A missing library folder also
                        // refuses the removal but leaves this text empty, and files that could not
                        // be trashed are listed in the report's failures.
                        if (report.backupFailure.isEmpty())
                            return;
                        AlertDescription alert;
                        alert.title = VeskKitCore::localizedString(QStringLiteral("Alert.DeleteBackupFailed.Title"), libraryTable);
                        alert.message = VeskKitCore::localizedString(QStringLiteral("Alert.DeleteBackupFailed.Message.Formatted"), libraryTable)
                                            .arg(report.backupFailure);
                        alert.buttons.push_back({VeskKitCore::localizedString(QStringLiteral("OK")), AlertDescription::Button::Style::standard, {}});
                        presentAlert(alerts.get(), alert);
                    });
            }
            // Tells the user's choice, not the outcome: the removal has only been queued by now.
            if (answered)
                answered(confirmed);
        });
}

void LibraryMutations::deleteWithoutConfirmation(const SongList& songs, RemovalReportHandler finished)
{
    // When no file-based song remains, nothing is queued and `finished` is not called.
    const SongList kept = fileBasedOnly(songs);
    if (kept.empty())
        return;
    context_.debugLog(QStringLiteral("Deleting %1 song(s) without confirmation").arg(kept.size()));
    queueFileRemoval(kept, std::move(finished));
}

// The removal runs later, so it is wrapped to run against a living library. The report goes to the
// main queue even when the removal was refused; handlers must look at `refused`.
void LibraryMutations::queueFileRemoval(const SongList& songs, RemovalReportHandler finished)
{
    updateOperations_.add(context_.whileAlive([this, songs, finished = std::move(finished)] {
        FileRemovalReport report = removeFilesOf(songs);
        if (finished)
            VeskKitCore::onMainQueue([finished, report = std::move(report)] { finished(report); });
    }));
}

// Two gates come first, the folder and the backup, and either one refuses the whole list. After
// that each song is judged alone. Of five songs, one already gone, one outside the folder, two
// trashed and one failing, four rows are dropped, two paths are in `trashed`, one in
// `skippedOutside` and one in `failures`.
FileRemovalReport LibraryMutations::removeFilesOf(const SongList& songs)
{
    FileRemovalReport report;
    const auto folder = LibraryFilePaths::availableMusicFolder();
    if (!folder) {
        report.refused = true;
        VeskKitCore::printLine(QStringLiteral("SAFEGUARD: the library folder is missing or unreadable — none of %1 "
                                              "song(s) is deleted")
                                   .arg(songs.size()));
        return report;
    }
    // Nothing is trashed or dropped before a backup holds the songs.
    if (const auto backup = context_.neighbours().backups->backUpBeforeDestructiveStep();
        backup.kind == LibraryBackingUp::Outcome::Kind::failed) {
        VeskKitCore::printLine(QStringLiteral("SAFEGUARD: the backup before the removal failed (%1) — none of %2 song(s) is deleted")
                                   .arg(backup.detail)
                                   .arg(songs.size()));
        report.refused = true;
        report.backupFailure = backup.detail;
        return report;
    }
    const auto remover = context_.neighbours().fileRemover;
    // The slash keeps out neighbours whose names merely begin alike: "/m/Music Old/a.mp3" starts
    // with "/m/Music" but not with "/m/Music/". The folder path must itself be free of links, as
    // the file paths compared with it are.
    const QString inside = *folder + u'/';
    SongList dropped;
    for (const SongPtr& song : songs) {
        const QUrl url = song->assetUrl();
        const QString name = url.fileName();
        // A location that is not a local file gets an empty path, so nothing on disk is looked up
        // for it.
        const QFileInfo info(url.isLocalFile() ? url.toLocalFile() : QString());
        // The file is gone, so only the row is left to drop. The song is not listed as trashed.
        if (url.isLocalFile() && !info.exists()) {
            context_.debugLog(QStringLiteral("%1 is already gone").arg(name));
            dropped.push_back(song);
            continue;
        }
        // Only a file strictly inside the library folder, once every link is resolved, is ever touched.
        const QString resolved = info.canonicalFilePath();
        // The resolved path is compared, so a link inside the folder that leads elsewhere counts
        // as outside. Folders and remote locations end here too: the file is left alone, yet the
        // row goes.
        if (!url.isLocalFile() || !info.isFile() || !resolved.startsWith(inside)) {
            context_.debugLog(QStringLiteral("Skipping file removal for %1 — resolves outside the managed music folder").arg(name));
            report.skippedOutside << url.toString();
            dropped.push_back(song);
            continue;
        }
        context_.debugLog(QStringLiteral("Attempting to delete ") + name);
        QString failure;
        if (remover->moveToTrash(resolved, &failure)) {
            context_.debugLog(QStringLiteral("Deleted ") + name);
            // Only after the move can the folder that held the file have become empty.
            remover->removeEmptyArtistFolders(resolved, *folder);
            report.trashed << resolved;
            dropped.push_back(song);
        } else {
            // The song is not added to `dropped`, which is what keeps its row.
            VeskKitCore::printLine(QStringLiteral("[Library] Failed to delete %1: %2 — its song stays in the library")
                                       .arg(url.toString(), failure));
            report.failures.push_back({resolved, failure});
        }
    }
    // The identifiers are reported once the deletion was accepted. The rows themselves go later on
    // the database queue.
    if (dropRowsForMissingFiles(dropped))
        for (const QString& id : uniqueIdentifiers(dropped))
            report.droppedSongIDs.insert(id);
    return report;
}

// True means the deletion was handed to the mirror, not that it is done. An empty list gives
// false.
bool LibraryMutations::dropRowsForMissingFiles(const SongList& songs)
{
    const std::vector<QString> ids = uniqueIdentifiers(songs);
    if (ids.empty())
        return false;
    // Only file-based rows depend on the folder; a list of nothing but system library songs passes
    // without it.
    const bool anyFileBased =
        std::any_of(songs.begin(), songs.end(), [](const SongPtr& song) { return !song->isSystemLibraryItem(); });
    // Checked here again, since the folder can vanish after a caller looked. With an unmounted
    // folder every file would seem missing, and the rows would go for songs that still exist.
    if (anyFileBased && !LibraryFilePaths::availableMusicFolder()) {
        VeskKitCore::printLine(QStringLiteral("SAFEGUARD: the library folder is missing or unreadable — keeping %1 "
                                              "song row(s)")
                                   .arg(ids.size()));
        return false;
    }
    // The mirror has the same gate, but checking here lets the caller learn of the refusal and
    // leaves the fingerprint alone.
    if (context_.isAwaitingRestoreRestart() || !context_.database())
        return false;
    context_.debugLog(QStringLiteral("Dropping %1 song row(s) for files no longer in music folder").arg(ids.size()));
    context_.bumpChangeFingerprint();
    const QSet<QString> idSet(ids.begin(), ids.end());
    // Announced once the rows are gone, so no cache is rebuilt from rows about to go.
    mirror_.mirrorDelete(ids, context_.whileAlive([this, idSet] {
        finishSongChange(idSet, LibraryChangePayload::ChangeKind::songsRemoved);
    }));
    return true;
}

void LibraryMutations::deleteSystemLibrarySongs()
{
    if (context_.isAwaitingRestoreRestart() || !context_.database())
        return;
    // Equal counts mean no system library rows: 120 of 120 file-based stops here, 115 of 120
    // leaves five to delete.
    if (lookups_.totalSongCount() == lookups_.fileBasedSongCount())
        return;
    context_.bumpChangeFingerprint();
    mirror_.performOnDatabaseQueue(QStringLiteral("delete system-library rows"), [this](LibraryDatabase& database) {
        const int dropped = database.writes().deleteSystemLibrarySongs();
        context_.debugLog(QStringLiteral("Dropped %1 system-library row(s)").arg(dropped));
        // The deletion gives back only a number, so no songs can be named and a full refresh is
        // announced. If the deletion throws, this is not reached.
        finishSongChange({}, LibraryChangePayload::ChangeKind::fullRefresh);
    });
}

// Reads every stored location, collects the local ones whose file is absent, asks the safeguard,
// then deletes. Nothing is announced here; the caller learns from the result that rows went.
bool LibraryMutations::reconcileAfterRescan()
{
    // Writes queued earlier must land first, or the read would judge rows that are about to
    // change.
    context_.databaseQueue().drain();
    std::shared_ptr<LibraryDatabase> database;
    int songCount = 0;
    int fileBased = 0;
    std::vector<QString> missing;
    try {
        database = context_.requireDatabase("reconcileAfterRescan");
        // The rows' locations a page at a time: no song is made to learn where its file is.
        context_.checkedRead("reconcileAfterRescan", [&](const LibraryDatabase& reading) {
            reading.maintenance().forEachSongLocation([&](const MaintenanceQueries::SongLocation& location) {
                ++songCount;
                // A location that cannot be resolved becomes an empty URL, which is not local.
                // Such a row counts towards the total but not as file-based, and is never taken as
                // missing.
                const QUrl url = SongRecord::resolvedAssetURL(location.filename, location.assetURL).value_or(QUrl());
                if (!url.isLocalFile())
                    return;
                ++fileBased;
                if (!QFileInfo::exists(url.toLocalFile()))
                    missing.push_back(location.id);
            });
        });
    } catch (const LibraryError& error) {
        context_.debugLog(QStringLiteral("Rescan reconcile skipped: ") + error.message());
        return false;
    }
    if (missing.empty())
        return false;
    const int missingCount = static_cast<int>(missing.size());
    // The missing rows are weighed against the file-based rows and against all rows. With 1000
    // rows, 900 of them local and 30 without a file, the safeguard gets 30 of 900 and 30 of 1000.
    const auto decision =
        safeguard_.removalDecision(missingCount, fileBased, missingCount, songCount);
    if (!safeguard_.removalPermitted(decision,
                                    QStringLiteral(" — keeping %1 file-absent row(s) after rescan").arg(missingCount),
                                    QStringLiteral(". Creating backup before dropping file-absent rows.")))
        return false;
    context_.debugLog(QStringLiteral("Rescan reconcile: dropping %1 row(s) with no backing file in the music folder").arg(missingCount));
    // Only the rows found missing go; rows written since the read stay.
    try {
        // Waits for the deletion, so true is returned only after it went through.
        context_.databaseQueue().sync([&] { database->writes().deleteSongs(missing); });
    } catch (const std::exception& error) {
        context_.warningLog(QStringLiteral("Database mirror delete (sync) failed: ") + QString::fromUtf8(error.what()));
        return false;
    }
    // Entities cached before the deletion may stand for rows that are gone.
    context_.entityCache().bumpVersion();
    return true;
}

// MARK: Modifying

void LibraryMutations::didModifySong(const SongPtr& song, std::optional<LibraryEntityModificationReason> reason)
{
    // Up to the secondary metadata check every reason takes the same path: fingerprint, cloud
    // stamp for a named flag, row. From there on the reason and a running update decide whether
    // the lists are run.
    if (!song)
        return;
    context_.bumpChangeFingerprint();
    if (const auto key = reason ? flagKey(*reason) : std::nullopt; key && !song->isSystemLibraryItem()) {
        const auto flagSync = context_.neighbours().flagCloudSync;
        // Stamped before the push is scheduled, so the push finds the new version.
        flagSync->stampFieldVersion({*key}, song->identifier());
        flagSync->schedulePush();
    }
    // Only songs of this type are written back; for others the rest of the method still runs.
    if (dynamic_cast<const ArchivableSong*>(song.get()))
        mirror_.mirrorUpsert({song});
    // Such values need saving but do not run the lists.
    if (reason == LibraryEntityModificationReason::secondaryMetadata) {
        context_.setNeedsSave();
        return;
    }
    // Read afresh at each call, because an update can end between the two checks below.
    const auto updating = [this] { return context_.flags.needsLibraryUpdate.load() || context_.flags.isUpdating.load(); };
    if (updating()) {
        if (reason == LibraryEntityModificationReason::hiddenStatus)
            return;
        // The update's end runs the lists for it: a like stored after the update's own run of the lists
        // would otherwise never reach Liked Songs. Should the update have ended meanwhile, it is run here.
        context_.flags.userDataWhileUpdating.store(true);
        // While the update still runs, the mark is left for its end. If it has ended, the exchange
        // settles who runs the lists: getting true means nobody took the mark, so this call goes
        // on; getting false means the update's end already took it.
        if (updating() || !context_.flags.userDataWhileUpdating.exchange(false))
            return;
    }
    context_.setNeedsSave();
    // A hidden song is left to the deferred convergence instead of the user data change below.
    if (reason == LibraryEntityModificationReason::hiddenStatus) {
        context_.deferred().request(LibraryDeferredWork::Work::convergence);
        return;
    }
    changes_.noteUserDataChange();
}

void LibraryMutations::createUserPlaylist(const QString& title, const SongList& songs)
{
    // The playlist is handed to the list manager; nothing is written to the database directly
    // here.
    context_.listManager()->appendUserPlaylists({std::make_shared<UserPlaylist>(title, songs, context_.access())});
}

} // namespace Tolva
