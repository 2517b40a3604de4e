/*
 * Takes a library update from its request to its end. setNeedsUpdate filters requests and defers
 * the pass; updateLibraryIfNeeded marks it as running, arms the watchdog and starts the update
 * helper. Results come back as streamed batches through persistChangesTo and as a container
 * through converge, which writes what is needed, refreshes lists and song references and posts
 * finishUpdate to the main queue. The threads meet in the atomic flags of the context, the
 * generation counter, the sign-of-life time and the completion time behind its mutex. What
 * finishUpdate stores decides whether the next request passes.
 */
#include "TolvaCore/Library/Changes/LibraryUpdates.h"

#include "TolvaCore/Foundation/CoreLabels.h"
#include "TolvaCore/Library/Entities/LibraryEntities.h"
#include "TolvaCore/Library/Changes/LibraryMirror.h"
#include "TolvaCore/Library/Changes/LibraryMutations.h"
#include "TolvaCore/Library/Changes/LibraryChangeNotifications.h"
#include "TolvaCore/Library/Changes/RemovalSafeguard.h"
#include "TolvaCore/Library/Changes/UpdateOperationQueue.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaModel/Library/LibraryRoles.h"
#include "TolvaCore/Library/Context/QueueOwnerRelease.h"
#include "TolvaCore/References/SongRefManager.h"

#include "TolvaKernel/LibraryDatabase/KeptSongSweep.h"
#include "TolvaKernel/LibraryDatabase/LibraryFilePaths.h"

#include "VeskKitCore/Clock.h"
#include "VeskKitCore/Console.h"
#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <QSet>

namespace Tolva {

LibraryUpdates::LibraryUpdates(LibraryContext& context, LibraryEntities& entities, LibraryMirror& mirror, LibraryMutations& mutations, LibraryChangeNotifications& changes, RemovalSafeguard& safeguard, UpdateOperationQueue& updateOperations)
    : context_(context), entities_(entities), mirror_(mirror), mutations_(mutations), changes_(changes), safeguard_(safeguard), updateOperations_(updateOperations)
{
}

namespace {

double secondsBetween(std::chrono::steady_clock::time_point earlier, std::chrono::steady_clock::time_point later)
{
    return std::chrono::duration<double>(later - earlier).count();
}

// A plain integer rather than a time point, so that the last sign of life can be kept in a 64-bit
// atomic.
std::int64_t monotonicNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               VeskKitCore::Clock::current().monotonicNow().time_since_epoch())
        .count();
}

// Clears a re-entry flag when the scope ends, however it ends.
class FlagReset {
public:
    explicit FlagReset(std::atomic<bool>& flag) : flag_(flag) {}
    ~FlagReset() { flag_.store(false); }
    FlagReset(const FlagReset&) = delete;
    FlagReset& operator=(const FlagReset&) = delete;

private:
    std::atomic<bool>& flag_;
};

} // namespace

// Without a helper the default requests are returned, so callers need no null check of their own.
LibraryUpdateHelping::UserRequests LibraryUpdates::userRequests() const
{
    const auto helper = context_.neighbours().updateHelper;
    return helper ? helper->userRequests() : LibraryUpdateHelping::UserRequests{};
}

bool LibraryUpdates::isIntentionalFolderChange() const
{
    return userRequests().intentionalFolderChange;
}

std::optional<std::chrono::steady_clock::time_point> LibraryUpdates::lastUpdateCompletionTime() const
{
    // The optional holds a time and whether there is one; the lock keeps a reader from seeing one
    // changed without the other.
    std::lock_guard lock(completionTimeMutex_);
    return lastUpdateCompletionTime_;
}

void LibraryUpdates::setLastUpdateCompletionTime(std::optional<std::chrono::steady_clock::time_point> time)
{
    std::lock_guard lock(completionTimeMutex_);
    lastUpdateCompletionTime_ = time;
}

// MARK: Requests

void LibraryUpdates::setNeedsUpdate()
{
    if (context_.isInTestingMode())
        return;
    // Requests from other threads are posted to the main queue, so the checks below and the
    // raising of the flag run on one thread, and two requests cannot both slip through.
    if (!VeskKitCore::isMainThread()) {
        VeskKitCore::onMainQueue(context_.whileAlive([this] { setNeedsUpdate(); }));
        return;
    }
    // A request made while a pass is pending or running is dropped, not queued behind it.
    if (context_.flags.needsLibraryUpdate.load() || context_.flags.isUpdating.load())
        return;
    const auto completed = lastUpdateCompletionTime();
    // There is no completion time before the first update has ended or after requestUpdate has
    // cleared it; both checks inside are skipped then.
    if (completed) {
        const double elapsed = secondsBetween(*completed, VeskKitCore::Clock::current().monotonicNow());
        // Such a request is dropped, not postponed: 3.2 seconds after the last update, 3.2 < 5.0
        // ends it here.
        if (elapsed < updateGateSeconds) {
            context_.debugLog(QStringLiteral("Update skipped — last update completed %1s ago").arg(elapsed, 0, 'f', 1));
            return;
        }
        if (context_.changeFingerprint() == context_.flags.lastUpdateFingerprint.load()) {
            context_.debugLog(QStringLiteral("Update skipped — fingerprint unchanged (%1)").arg(context_.changeFingerprint()));
            return;
        }
    }
    // The flag must be up before the work is requested, since updateLibraryIfNeeded returns at
    // once when it finds it down.
    context_.flags.needsLibraryUpdate.store(true);
    context_.deferred().request(LibraryDeferredWork::Work::update);
}

void LibraryUpdates::updateLibraryIfNeeded()
{
    // A pass asked for beside a launch import waits for the import's end.
    if (VeskKitCore::isMainThread() && context_.launchWork().isHeld()) {
        // The whole call is repeated after the holds. The flag has not been taken yet, so the
        // request survives the wait.
        context_.launchWork().afterHolds(context_.whileAlive([this] { updateLibraryIfNeeded(); }));
        return;
    }
    // Reading and clearing in one step means that a second deferred call finds nothing left to do.
    if (!context_.flags.needsLibraryUpdate.exchange(false))
        return;
    context_.flags.isUpdating.store(true);
    if (const auto observer = context_.updateObserver())
        observer->libraryUpdateProgress(0.0, false);
    const auto requests = userRequests();
    context_.events().updateStarted(requests.fullRescan || requests.fileRescan);
    // A new generation makes watchdog checks armed for earlier updates end by themselves.
    const std::uint64_t generation = ++updateGeneration_;
    // Renewed before the watchdog is armed, or the time since an earlier update would count as
    // silence of this one.
    noteSignOfLife();
    armUpdateWatchdog(generation, updateWatchdogSeconds);
    try {
        context_.neighbours().updateHelper->updateLibrary();
    } catch (const std::exception& error) {
        qCWarning(Log::library).noquote() << "The library update could not start:" << error.what();
        // A pass that did not start brings no result, so it is ended here instead of blocking
        // further updates until the watchdog steps in.
        finishUpdate();
    }
}

void LibraryUpdates::requestUpdate(bool fullRescan, bool musicFilesRescan, bool systemLibraryReimport,
                                   bool intentionalFolderChange)
{
    context_.bumpChangeFingerprint();
    QString line = QStringLiteral("User requested ");
    if (fullRescan)
        line += QStringLiteral("full rescan ");
    if (musicFilesRescan)
        line += QStringLiteral("music files rescan ");
    if (systemLibraryReimport)
        line += QStringLiteral("system library reimport ");
    if (intentionalFolderChange)
        line += QStringLiteral("intentional folder change");
    context_.debugLog(line);
    // Requests are widened here: a system library reimport alone gives fullRescan true and
    // fileRescan false, while a full rescan sets both. They must be in place before
    // setNeedsUpdate, as the pass reads them when it starts. The artwork below is cleared only for
    // a full rescan asked for as such.
    context_.neighbours().updateHelper->setUserRequests({.fullRescan = systemLibraryReimport || fullRescan,
                                                .fileRescan = musicFilesRescan || fullRescan,
                                                .intentionalFolderChange = intentionalFolderChange});
    if (fullRescan)
        VeskKitCore::onMainQueue([artwork = context_.neighbours().artwork] { artwork->clearAll(); });
    // Without a completion time the request passes the five-second gate, and with the convergence
    // fingerprint at 0 the lists and references are refreshed even if the songs turn out the same.
    setLastUpdateCompletionTime(std::nullopt);
    context_.flags.lastConvergenceFingerprint.store(0);
    setNeedsUpdate();
}

void LibraryUpdates::handleExternalFolderChanged()
{
    const auto helper = context_.neighbours().updateHelper;
    helper->stopMonitoringIfActive();
    helper->startMonitoringIfEnabled();
}

// MARK: Streamed batches

void LibraryUpdates::persistChangesTo(const SongList& songs, BatchCompletion completion)
{
    // Even an empty batch counts as a sign of life and holds the watchdog off.
    noteSignOfLife();
    // An empty batch completes at once, within this call and without a failure, so a caller that
    // waits for its completion is not left hanging.
    if (songs.empty()) {
        if (completion)
            completion(std::nullopt);
        return;
    }
    QSet<QString> ids;
    ids.reserve(static_cast<qsizetype>(songs.size()));
    for (const SongPtr& song : songs)
        ids.insert(song->identifier());
    mirror_.mirrorUpsertStreaming(songs, ids, std::move(completion));
}

void LibraryUpdates::refreshAfterImport()
{
    if (context_.isAwaitingRestoreRestart() || !context_.database())
        return;
    // Writes already on the database queue come first, so that the refreshes below work on the
    // imported songs.
    context_.databaseQueue().drain();
    context_.flags.lastConvergenceFingerprint.store(0);
    refreshListsAfterChange();
    rebuildSongReferences();
    changes_.noteChange(LibraryChangePayload::ChangeKind::fullRefresh);
    context_.setNeedsSave();
}

void LibraryUpdates::refreshListsAfterChange() const
{
    const auto manager = context_.neighbours().listManager;
    if (!manager)
        return;
    // The queued operations hold the manager weakly, so they do not prolong its life; if it is
    // gone when they run, they do nothing.
    const std::weak_ptr<LibraryListManaging> weak = manager;
    manager->addUpdateOperation([weak] { withLiving(weak, [](LibraryListManaging& living) { living.updateDynamicLists(); }); });
    manager->addUpdateOperation(
        [weak] { withLiving(weak, [](LibraryListManaging& living) { living.refreshSystemLibraryPlaylists(); }); });
}

void LibraryUpdates::rebuildSongReferences() const
{
    context_.songRefs()->requestRebuild();
}

void LibraryUpdates::reportPhaseComplete(LibraryUpdatePhase phase) const
{
    context_.neighbours().updateHelper->reportPhaseProgress(phase, 1.0);
}

// A failed read must not pass for a count of 0: in convergeEmptySources that would lead past the
// safeguard to the writing of an empty list.
qint64 LibraryUpdates::checkedSongCount() const
{
    return context_.checkedRead("totalSongCount", [](const LibraryDatabase& database) { return database.utility().songCount(); });
}

// MARK: Convergence

void LibraryUpdates::converge(const LibraryUpdateContainer& container)
{
    if (!context_.flags.isUpdating.load()) {
        context_.debugLog(QStringLiteral("Update: a result arrived after its update had ended — ignored"));
        return;
    }
    noteSignOfLife();
    // While this is set the watchdog only re-arms itself, so a long convergence is not ended
    // halfway.
    context_.flags.isConverging.store(true);
    try {
        convergeContainer(container);
    } catch (const std::exception& error) {
        // Nothing was removed: every destructive step comes after the reads and checks that failed.
        qCWarning(Log::library).noquote() << "The library could not converge with its files:" << error.what();
        finishWithoutConvergence();
    }
    // Renewed before the flag is cleared, so a watchdog check right afterwards measures the
    // silence from here and not from the start of a long convergence.
    noteSignOfLife();
    context_.flags.isConverging.store(false);
}

// The cases are tested in order: nothing at all, new or updated songs, and existing URLs only. In
// the second case just the imported songs are written; in the third the library is compared with
// the listed URLs and may lose songs.
void LibraryUpdates::convergeContainer(const LibraryUpdateContainer& container)
{
    context_.debugLog(QStringLiteral("Update: %1 new or updated songs, %2 other existing URLs")
                 .arg(container.importedSongs.size())
                 .arg(container.otherExistingURLs.size()));
    const auto requests = userRequests();

    if (container.importedSongs.empty() && container.otherExistingURLs.empty()) {
        convergeEmptySources(container, requests);
        return;
    }

    if (!container.importedSongs.empty()) {
        reportPhaseComplete(LibraryUpdatePhase::matchAndMerge);
        mirror_.mirrorUpsertSync(container.importedSongs, false);
        finishConvergence(container.importedSongs);
        return;
    }

    const std::optional<SongList> reduced = reconcileKeeping(container.otherExistingURLs);
    // No reduced list means that nothing is to be dropped: every song is still listed, the
    // safeguard refused, or another reconcile is running. An ordinary update then has nothing to
    // write, while a rescan goes on with all current songs.
    if (!reduced && !requests.fullRescan && !requests.fileRescan) {
        finishWithoutConvergence();
        return;
    }
    const SongList kept = reduced ? *reduced : entities_.allSongs(true);
    // A replace-all here only follows a reconcile that the safeguard allowed, so an empty list is
    // an intended emptying (an intentional change to an empty folder).
    mirror_.mirrorUpsertSync(kept, requests.intentionalFolderChange, SongWrites::EmptyReplacement::allow);
    finishConvergence(kept);
}

void LibraryUpdates::convergeEmptySources(const LibraryUpdateContainer& container,
                                          const LibraryUpdateHelping::UserRequests& requests)
{
    // After a rescan or an intentional folder change, empty sources are taken at their word and
    // the removal is left to reconcileAfterRescan. References are rebuilt only if it dropped
    // songs.
    if (requests.fullRescan || requests.fileRescan || requests.intentionalFolderChange) {
        const bool dropped = mutations_.reconcileAfterRescan();
        refreshListsAfterChange();
        if (dropped)
            rebuildSongReferences();
        changes_.noteChange(LibraryChangePayload::ChangeKind::fullRefresh);
        finishWithoutConvergence();
        return;
    }
    // Without a streamed count, a library that holds even one song is left as it is; only one that
    // is already empty goes on to a regular convergence.
    if (!container.streamedFileDeltaCount) {
        const qint64 total = checkedSongCount();
        if (total > 0) {
            VeskKitCore::printLine(QStringLiteral("SAFEGUARD: All sources empty but library has %1 songs — skipping "
                                                  "destructive convergence")
                                       .arg(total));
            finishWithoutConvergence();
            return;
        }
        mirror_.mirrorUpsertSync({}, false);
        finishConvergence({});
        return;
    }
    // Streamed songs need no further write here. A count above 0 calls for the refreshes; a count
    // of 0 goes straight to the end of the update.
    if (*container.streamedFileDeltaCount > 0) {
        context_.databaseQueue().drain();
        // Forgets the last converged songs, so that the next finishConvergence refreshes instead
        // of taking the library as unchanged.
        context_.flags.lastConvergenceFingerprint.store(0);
        refreshListsAfterChange();
        rebuildSongReferences();
        changes_.noteChange(LibraryChangePayload::ChangeKind::fullRefresh);
    }
    reportPhaseComplete(LibraryUpdatePhase::convergence);
    finishWithoutConvergence();
}

void LibraryUpdates::finishWithoutConvergence()
{
    mirror_.scheduleDeduplication();
    VeskKitCore::onMainQueue(context_.whileAlive([this] { finishUpdate(); }));
}

std::optional<SongList> LibraryUpdates::reconcileKeeping(const std::vector<QUrl>& keptURLs)
{
    // Only one reconcile runs at a time. The reset is created after the flag was taken, so a call
    // turned away here does not clear the flag of the one still running.
    if (context_.flags.isRemovingPendingSongs.exchange(true))
        return std::nullopt;
    FlagReset reset(context_.flags.isRemovingPendingSongs);

    const QSet<QUrl> kept(keptURLs.begin(), keptURLs.end());
    const KeptSongSweep sweep = context_.checkedRead(
        "reconcileKeeping", [&](const LibraryDatabase& database) { return KeptSongSweep::run(database.maintenance(), kept); });
    // Ending here spares the safeguard's checks and the reading of every song.
    if (sweep.removed.isEmpty())
        return std::nullopt;
    const RemovalDecision decision = safeguard_.removalDecision(
        sweep.fileBasedRemovals, sweep.fileBasedCount, static_cast<int>(sweep.removed.size()), sweep.songCount);
    if (!safeguard_.removalPermitted(decision, {}, QStringLiteral(". Creating backup before proceeding.")))
        return std::nullopt;

    // Only now, with songs to drop, is every song read: the replacement that follows writes them.
    SongList current = entities_.allSongs(true);
    std::erase_if(current, [&](const SongPtr& song) { return sweep.removed.contains(song->assetUrl()); });
    context_.debugLog(QStringLiteral("Returning current songs, minus %1 removed").arg(sweep.removed.size()));
    return current;
}

std::int64_t LibraryUpdates::convergenceFingerprint(const SongList& songs)
{
    const std::size_t seed = QHashSeed::globalSeed();
    // XOR makes the order irrelevant: for songs A and B, hA ^ hB equals hB ^ hA. Two equal songs
    // cancel each other to 0, so the number of songs is hashed in at the end to tell such lists
    // apart.
    std::size_t combined = 0;
    // The fields references resolve by count too: a file re-tagged in place keeps its URL.
    for (const SongPtr& song : songs)
        combined ^= qHashMulti(seed, song->assetUrl(), song->title().value_or(QString()),
                               song->albumArtistName().value_or(QString()), song->artistName().value_or(QString()),
                               song->albumTitle().value_or(QString()), song->albumTrackNumber());
    return static_cast<std::int64_t>(qHashMulti(seed, songs.size(), combined));
}

void LibraryUpdates::finishConvergence(const SongList& songs, const std::function<void()>& completion)
{
    context_.debugLog(QStringLiteral("Converging library with %1 songs").arg(songs.size()));
    const std::int64_t fingerprint = convergenceFingerprint(songs);
    // The same songs as last time need no new lists or references, yet the phase is still reported
    // and the update still ended. An empty list never counts as unchanged.
    if (fingerprint == context_.flags.lastConvergenceFingerprint.load() && !songs.empty()) {
        reportPhaseComplete(LibraryUpdatePhase::convergence);
    } else {
        context_.flags.lastConvergenceFingerprint.store(fingerprint);
        refreshListsAfterChange();
        reportPhaseComplete(LibraryUpdatePhase::convergence);
        // Also when the count stayed: a file renamed outside the program or a song whose tags changed
        // leaves references mapped to songs that are no longer in the library.
        rebuildSongReferences();
    }
    changes_.noteChange(LibraryChangePayload::ChangeKind::fullRefresh);
    mirror_.scheduleDeduplication();
    VeskKitCore::onMainQueue(context_.whileAlive([this, completion] { finishUpdate(completion); }));
}

// Ends an update in each of its three ways: after a convergence, after a start that threw, and
// from the watchdog.
void LibraryUpdates::finishUpdate(const std::function<void()>& completion)
{
    if (completion)
        completion();
    if (const auto observer = context_.updateObserver())
        observer->libraryUpdateProgress(1.0, true);
    // Watchdog checks still pending for this update now find another generation and return. With
    // isUpdating cleared, converge ignores a result that comes later.
    ++updateGeneration_;
    context_.flags.isUpdating.store(false);
    // User data changes marked during the update are announced together, once, at its end.
    if (context_.flags.userDataWhileUpdating.exchange(false))
        changes_.noteUserDataChange();
    // The time and the fingerprint are what setNeedsUpdate compares the next request with.
    setLastUpdateCompletionTime(VeskKitCore::Clock::current().monotonicNow());
    context_.flags.lastUpdateFingerprint.store(context_.changeFingerprint());
    context_.songRefs()->announceUpdateNow();
    context_.neighbours().updateHelper->resetAfterUpdate();
    if (context_.queue()->isEmpty())
        context_.setNeedsSave();
}

// MARK: Watchdog

void LibraryUpdates::noteSignOfLife()
{
    lastSignOfLifeNanoseconds_.store(monotonicNanoseconds());
}

void LibraryUpdates::armUpdateWatchdog(std::uint64_t generation, double seconds)
{
    // Each delay leads to a single check; checkUpdateWatchdog arms the next one if the update is
    // still alive.
    VeskKitCore::delay(seconds, context_.whileAlive([this, generation] { checkUpdateWatchdog(generation); }));
}

void LibraryUpdates::checkUpdateWatchdog(std::uint64_t generation)
{
    // The update this check was armed for has ended, perhaps with another one running that has its
    // own watchdog.
    if (generation != updateGeneration_.load() || !context_.flags.isUpdating.load())
        return;
    const double silent = static_cast<double>(monotonicNanoseconds() - lastSignOfLifeNanoseconds_.load()) / 1e9;
    // The next check falls where the silence would reach the limit. With a last batch 600 seconds
    // after the start, the check at 1800 finds 1200 seconds of silence and waits 600 more, until
    // 2400. During a convergence the full 1800 seconds are waited instead.
    if (context_.flags.isConverging.load() || silent < updateWatchdogSeconds) {
        armUpdateWatchdog(generation, context_.flags.isConverging.load() ? updateWatchdogSeconds : updateWatchdogSeconds - silent);
        return;
    }
    VeskKitCore::printLine(QStringLiteral("[Library] Update gave no sign of life for %1 s — ending it").arg(silent, 0, 'f', 0));
    finishUpdate();
}

} // namespace Tolva
