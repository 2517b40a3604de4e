/*
 * Turns requests for a library update into one running update at a time and applies the scan's
 * result to the song database. A request passes setNeedsUpdate, which filters it and posts a
 * notification; updateLibraryIfNeeded then starts the helper, whose batches enter through
 * persistChangesTo and whose final container enters through converge. Convergence ends in
 * finishConvergence or finishWithoutConvergence, and both queue finishUpdate on the main queue.
 * Atomic flags, a generation number and the last sign of life tie these steps to the watchdog,
 * which ends an update that has gone silent.
 */
#include "TolvaCore/Library/LibraryUpdates.h"

#include "TolvaCore/Foundation/CoreLabels.h"
#include "TolvaCore/Foundation/SharedContainerDefaults.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/QueueOwnerRelease.h"
#include "TolvaCore/References/SongRefManager.h"

#include "TolvaKernel/LibraryDatabase/LibraryFilePaths.h"

#include "VeskKitCore/Clock.h"
#include "VeskKitCore/Console.h"
#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Notifications/NotificationCenter.h"

#include <QSet>

namespace Tolva {

namespace {

// Both the large-removal and the remove-everything rules apply only from this many songs on.
constexpr int safeguardMinimumCount = 11;

double secondsBetween(std::chrono::steady_clock::time_point earlier, std::chrono::steady_clock::time_point later)
{
    return std::chrono::duration<double>(later - earlier).count();
}

// Kept as a plain integer so that the last sign of life fits in an atomic and can be written from
// one thread and read by the watchdog on another without a lock.
std::int64_t monotonicNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               VeskKitCore::Clock::current().monotonicNow().time_since_epoch())
        .count();
}

// Clears a re-entry flag when the scope ends, however it ends.
class FlagReset {
public:
    // Construction leaves the flag as it is: the caller must have set it already, and the flag
    // must outlive this object.
    explicit FlagReset(std::atomic<bool>& flag) : flag_(flag) {}
    ~FlagReset() { flag_.store(false); }
    FlagReset(const FlagReset&) = delete;
    FlagReset& operator=(const FlagReset&) = delete;

private:
    std::atomic<bool>& flag_;
};

} // namespace

LibraryUpdates::LibraryUpdates()
    : updateOperationQueue_(CoreLabels::queueLabel(QStringLiteral(".tolva.Library.updateOperationQueue")))
{
}

void LibraryUpdates::addUpdateOperation(std::function<void()> operation)
{
    updateOperationQueue_.async(std::move(operation));
}

void LibraryUpdates::drainUpdateOperations()
{
    updateOperationQueue_.drain();
}

// Without a helper the default requests are returned, so callers need no null check of their own.
LibraryUpdateHelping::UserRequests LibraryUpdates::userRequests() const
{
    const auto helper = neighbours().updateHelper;
    return helper ? helper->userRequests() : LibraryUpdateHelping::UserRequests{};
}

bool LibraryUpdates::isIntentionalFolderChange() const
{
    return userRequests().intentionalFolderChange;
}

// The time is an optional, not an atomic like the neighbouring state, so reads and writes go
// through the mutex and hand out a copy.
std::optional<std::chrono::steady_clock::time_point> LibraryUpdates::lastUpdateCompletionTime() const
{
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
    if (isInTestingMode())
        return;
    // The checks below and the setting of the flag run on the main thread, so two requests cannot
    // both pass them at once. A call from another thread is queued there and holds the library
    // weakly, so it does nothing if the library is gone by then.
    if (!VeskKitCore::isMainThread()) {
        VeskKitCore::onMainQueue([weak = weakLibrary()] {
            if (auto library = weak.lock())
                library->setNeedsUpdate();
        });
        return;
    }
    if (needsLibraryUpdate_.load() || isUpdating_.load())
        return;
    const auto completed = lastUpdateCompletionTime();
    // With no recorded completion time, neither the time gate nor the fingerprint comparison
    // applies. requestUpdate relies on this by clearing the time before it calls here.
    if (completed) {
        const double elapsed = secondsBetween(*completed, VeskKitCore::Clock::current().monotonicNow());
        // With a gate of 5 seconds, a request 3.2 s after the last update is dropped, while one
        // after 8 s goes on to the fingerprint comparison. A dropped request is not remembered, so
        // someone has to ask again.
        if (elapsed < updateGateSeconds) {
            debugLog(QStringLiteral("Update skipped — last update completed %1s ago").arg(elapsed, 0, 'f', 1));
            return;
        }
        if (changeFingerprint() == lastUpdateFingerprint_.load()) {
            debugLog(QStringLiteral("Update skipped — fingerprint unchanged (%1)").arg(changeFingerprint()));
            return;
        }
    }
    // The flag must be set before the notification is queued, because the handler returns at once
    // when it finds the flag clear.
    needsLibraryUpdate_.store(true);
    LibraryChangeNotifications::enqueueCoalesced(LibraryNotifications::updateRequested());
}

void LibraryUpdates::updateLibraryIfNeeded()
{
    // Taking and clearing the flag in one step means that several notifications for one request
    // start a single update.
    if (!needsLibraryUpdate_.exchange(false))
        return;
    isUpdating_.store(true);
    if (const auto observer = library().updateObserver())
        observer->libraryUpdateProgress(0.0, false);
    const auto requests = userRequests();
    VeskKitCore::NotificationCenter::defaultCenter().enqueue(
        {LibraryNotifications::didStartUpdate(),
         nullptr,
         {{LibraryNotifications::isUserRequestedKey(), requests.fullRescan || requests.fileRescan}}},
        VeskKitCore::NotificationCenter::PostingStyle::asSoonAsPossible);
    // The new number makes timers armed for earlier updates recognise themselves as outdated.
    const std::uint64_t generation = ++updateGeneration_;
    // Must come before arming: the watchdog measures silence from this time, and the value left by
    // an earlier update could already be hours old.
    noteSignOfLife();
    armUpdateWatchdog(generation, updateWatchdogSeconds);
    try {
        neighbours().updateHelper->updateLibrary();
    } catch (const std::exception& error) {
        VeskKitCore::printLine(QStringLiteral("[Library] Update could not start: ") + QString::fromUtf8(error.what()));
        // A start that throws delivers no result, so the update is ended here. Otherwise
        // isUpdating_ would stay set and setNeedsUpdate would turn requests away until the
        // watchdog fired.
        finishUpdate();
    }
}

void LibraryUpdates::requestUpdate(bool fullRescan, bool musicFilesRescan, bool systemLibraryReimport,
                                   bool intentionalFolderChange)
{
    bumpChangeFingerprint();
    QString line = QStringLiteral("User requested ");
    if (fullRescan)
        line += QStringLiteral("full rescan ");
    if (musicFilesRescan)
        line += QStringLiteral("music files rescan ");
    if (systemLibraryReimport)
        line += QStringLiteral("system library reimport ");
    if (intentionalFolderChange)
        line += QStringLiteral("intentional folder change");
    debugLog(line);
    // The requests are stored before setNeedsUpdate, since the update reads them back from the
    // helper. They widen one way: a full rescan also sets the file rescan, and a system library
    // reimport also sets the full rescan. A reimport alone sets fullRescan but neither fileRescan
    // nor the artwork clearing below.
    neighbours().updateHelper->setUserRequests({.fullRescan = systemLibraryReimport || fullRescan,
                                                .fileRescan = musicFilesRescan || fullRescan,
                                                .intentionalFolderChange = intentionalFolderChange});
    if (fullRescan)
        VeskKitCore::onMainQueue([artwork = neighbours().artwork] { artwork->clearAll(); });
    // Lifts the time gate and the fingerprint comparison in setNeedsUpdate, so a user who asks
    // again one second after an update is not turned away by them.
    setLastUpdateCompletionTime(std::nullopt);
    // Forgets the last converged songs, so that finishConvergence refreshes the lists and
    // references even if the rescan finds the same songs.
    lastConvergenceFingerprint_.store(0);
    setNeedsUpdate();
}

void LibraryUpdates::systemLibraryAuthorizationChanged()
{
    if (VeskKitCore::Defaults::boolFor(SharedContainerDefaults::disconnectedFromSystemLibrary()))
        return;
    const auto updater = neighbours().systemLibraryUpdater;
    if (!updater || !updater->isAuthorized())
        return;
    // Prepares for the fingerprint comparison in setNeedsUpdate. Unlike requestUpdate, this path
    // keeps the completion time, so the five-second gate still applies.
    bumpChangeFingerprint();
    setNeedsUpdate();
}

void LibraryUpdates::handleExternalFolderChanged()
{
    const auto helper = neighbours().updateHelper;
    helper->stopMonitoringIfActive();
    helper->startMonitoringIfEnabled();
}

// MARK: Streamed batches

void LibraryUpdates::persistChangesTo(const SongList& songs, BatchCompletion completion)
{
    // Even an empty batch counts as a sign of life, because it shows that the scan is still
    // working.
    noteSignOfLife();
    if (songs.empty()) {
        if (completion)
            completion(std::nullopt);
        return;
    }
    QSet<QString> ids;
    ids.reserve(static_cast<qsizetype>(songs.size()));
    for (const SongPtr& song : songs)
        ids.insert(song->identifier());
    library().mirrorUpsertStreaming(songs, ids, std::move(completion));
}

void LibraryUpdates::refreshAfterImport()
{
    if (isAwaitingRestoreRestart() || !database())
        return;
    // Batches are written on the database queue, so it is drained first; lists refreshed earlier
    // could miss songs that are still waiting to be written.
    databaseQueue().drain();
    lastConvergenceFingerprint_.store(0);
    refreshListsAfterChange();
    rebuildSongReferences();
    library().noteChange(LibraryChangePayload::ChangeKind::fullRefresh);
    library().setNeedsSave();
}

void LibraryUpdates::refreshListsAfterChange() const
{
    const auto manager = neighbours().listManager;
    if (!manager)
        return;
    // The queued operations hold the manager weakly: they do not prolong its life and are skipped
    // once it is gone. The dynamic lists are queued ahead of the system library playlists.
    const std::weak_ptr<LibraryListManaging> weak = manager;
    manager->addUpdateOperation([weak] { withLiving(weak, [](LibraryListManaging& living) { living.updateDynamicLists(); }); });
    manager->addUpdateOperation(
        [weak] { withLiving(weak, [](LibraryListManaging& living) { living.refreshSystemLibraryPlaylists(); }); });
}

void LibraryUpdates::rebuildSongReferences()
{
    SongRefManager::shared().requestRebuild();
}

void LibraryUpdates::reportPhaseComplete(LibraryUpdatePhase phase) const
{
    neighbours().updateHelper->reportPhaseProgress(phase, 1.0);
}

qint64 LibraryUpdates::checkedSongCount() const
{
    return checkedRead("totalSongCount", [](const LibraryDatabase& database) { return database.songCount(); });
}

// MARK: Convergence

void LibraryUpdates::converge(const LibraryUpdateContainer& container)
{
    if (!isUpdating_.load()) {
        debugLog(QStringLiteral("Update: a result arrived after its update had ended — ignored"));
        return;
    }
    noteSignOfLife();
    // Tells the watchdog to leave this update alone, since a long database write gives no signs of
    // life while it runs.
    isConverging_.store(true);
    try {
        convergeContainer(container);
    } catch (const std::exception& error) {
        // Nothing was removed: every destructive step comes after the reads and checks that failed.
        VeskKitCore::printLine(QStringLiteral("[Library] Convergence failed: ") + QString::fromUtf8(error.what()));
        // A failed convergence still has to end its update, or later requests would be held back
        // by isUpdating_.
        finishWithoutConvergence();
    }
    // Renewed before the flag is cleared. In the opposite order, a watchdog check falling between
    // the two lines could see the whole convergence as silence and end the update.
    noteSignOfLife();
    isConverging_.store(false);
}

void LibraryUpdates::convergeContainer(const LibraryUpdateContainer& container)
{
    debugLog(QStringLiteral("Update: %1 new or updated songs, %2 other existing URLs")
                 .arg(container.importedSongs.size())
                 .arg(container.otherExistingURLs.size()));
    const auto requests = userRequests();

    if (container.importedSongs.empty() && container.otherExistingURLs.empty()) {
        convergeEmptySources(container, requests);
        return;
    }

    // Imported songs take precedence: they are written as they are, and the list of other existing
    // URLs is not used to remove anything.
    if (!container.importedSongs.empty()) {
        reportPhaseComplete(LibraryUpdatePhase::matchAndMerge);
        library().mirrorUpsertSync(container.importedSongs, false);
        finishConvergence(container.importedSongs);
        return;
    }

    // Only known URLs came back, so the work left is to find songs whose URL is missing from them.
    // A refusal by the safeguard returns the current songs unchanged, which normally leads to the
    // equal-count exit below.
    const SongList kept = reconcileKeeping(container.otherExistingURLs);
    const qint64 total = checkedSongCount();
    if (static_cast<qint64>(kept.size()) == total && !requests.fullRescan && !requests.fileRescan) {
        finishWithoutConvergence();
        return;
    }
    // A replace-all here only follows a reconcile that the safeguard allowed, so an empty list is
    // an intended emptying (an intentional change to an empty folder).
    library().mirrorUpsertSync(kept, requests.intentionalFolderChange, SongWrites::EmptyReplacement::allow);
    finishConvergence(kept);
}

void LibraryUpdates::convergeEmptySources(const LibraryUpdateContainer& container,
                                          const LibraryUpdateHelping::UserRequests& requests)
{
    // An explicit request is handled before the safeguard below, so that empty sources after a
    // rescan or an intentional folder change are reconciled instead of being taken for a failed
    // scan.
    if (requests.fullRescan || requests.fileRescan || requests.intentionalFolderChange) {
        const bool dropped = library().reconcileAfterRescan();
        refreshListsAfterChange();
        if (dropped)
            rebuildSongReferences();
        library().noteChange(LibraryChangePayload::ChangeKind::fullRefresh);
        finishWithoutConvergence();
        return;
    }
    // An absent count differs from a count of zero. Absent means that nothing was reported about
    // streamed files, so empty sources are suspicious if the library still has songs. Zero means
    // no streamed changes, and the update just ends. A positive count means the songs are already
    // written in batches, and only lists and references have to catch up.
    if (!container.streamedFileDeltaCount) {
        const qint64 total = checkedSongCount();
        if (total > 0) {
            VeskKitCore::printLine(QStringLiteral("SAFEGUARD: All sources empty but library has %1 songs — skipping "
                                                  "destructive convergence")
                                       .arg(total));
            finishWithoutConvergence();
            return;
        }
        library().mirrorUpsertSync({}, false);
        finishConvergence({});
        return;
    }
    if (*container.streamedFileDeltaCount > 0) {
        databaseQueue().drain();
        lastConvergenceFingerprint_.store(0);
        refreshListsAfterChange();
        rebuildSongReferences();
        library().noteChange(LibraryChangePayload::ChangeKind::fullRefresh);
    }
    reportPhaseComplete(LibraryUpdatePhase::convergence);
    finishWithoutConvergence();
}

// Announces no library change itself; callers that changed songs call noteChange first.
void LibraryUpdates::finishWithoutConvergence()
{
    library().scheduleDeduplication();
    VeskKitCore::onMainQueue([weak = weakLibrary()] {
        if (auto library = weak.lock())
            library->finishUpdate();
    });
}

SongList LibraryUpdates::reconcileKeeping(const std::vector<QUrl>& keptURLs)
{
    SongList current = library().allSongs(true);
    // A call that finds another reconcile in progress removes nothing. The reset object is created
    // only after this check, so that an early return does not clear the flag owned by the other
    // call.
    if (isRemovingPendingSongs_.exchange(true))
        return current;
    FlagReset reset(isRemovingPendingSongs_);

    const QSet<QUrl> kept(keptURLs.begin(), keptURLs.end());
    QSet<QUrl> removed;
    int fileBasedTotal = 0;
    int fileBasedRemovals = 0;
    for (const SongPtr& song : current) {
        const QUrl url = song->assetUrl();
        const bool fileBased = !song->isSystemLibraryItem();
        fileBasedTotal += fileBased ? 1 : 0;
        // A song whose location cannot be told (an unsafe stored name) is never removed on a guess.
        if (url.isEmpty() || kept.contains(url))
            continue;
        // Collecting URLs in a set counts a URL shared by several songs once, whereas the
        // file-based counter below counts songs.
        removed.insert(url);
        fileBasedRemovals += fileBased ? 1 : 0;
    }

    const RemovalDecision decision = removalDecision(fileBasedRemovals, fileBasedTotal,
                                                     static_cast<int>(removed.size()), static_cast<int>(current.size()));
    if (!removalPermitted(decision, {}, QStringLiteral(". Creating backup before proceeding.")))
        return current;
    if (removed.isEmpty())
        return current;

    std::erase_if(current, [&](const SongPtr& song) { return removed.contains(song->assetUrl()); });
    debugLog(QStringLiteral("Returning current songs, minus %1 removed").arg(removed.size()));
    return current;
}

LibraryRemovalDecision LibraryUpdates::removalDecision(int fileBasedRemovals, int fileBasedTotal, int removals,
                                                       int total) const
{
    // Checked first, so that even an intentional folder change cannot remove file-based songs
    // while the folder is unavailable.
    if (fileBasedRemovals > 0 && !LibraryFilePaths::availableMusicFolder())
        return RemovalDecision::refuse(
            QStringLiteral("Refusing to remove %1 file-based songs — the library folder is missing or unreadable")
                .arg(fileBasedRemovals));
    // Losing all 12 of 12 file-based songs is refused unless the folder change was intentional, in
    // which case a backup comes first. With 10 of 10 the library is below the minimum of 11 and
    // this rule does not apply.
    if (fileBasedTotal >= safeguardMinimumCount && fileBasedRemovals == fileBasedTotal) {
        if (isIntentionalFolderChange())
            return RemovalDecision::backUpFirst(
                QStringLiteral("Intentional folder change — allowing removal of all %1 file-based songs").arg(fileBasedTotal));
        return RemovalDecision::refuse(
            QStringLiteral("Refusing to remove ALL %1 file-based songs — likely a folder access failure").arg(fileBasedTotal));
    }
    // Needs both the minimum and more than half. Removing 11 of 20 songs asks for a backup, since
    // 11 > 10; removing 11 of 22 proceeds, since exactly half is not enough.
    if (removals >= safeguardMinimumCount && static_cast<double>(removals) > static_cast<double>(total) * 0.5)
        return RemovalDecision::backUpFirst(QStringLiteral("Large removal detected (%1/%2 songs)").arg(removals).arg(total));
    return RemovalDecision::proceed();
}

bool LibraryUpdates::removalPermitted(const RemovalDecision& decision, const QString& refusalSuffix,
                                      const QString& backupSuffix) const
{
    switch (decision.kind) {
    case RemovalDecision::Kind::proceed:
        return true;
    case RemovalDecision::Kind::refuse:
        VeskKitCore::printLine(QStringLiteral("SAFEGUARD: ") + decision.message + refusalSuffix);
        return false;
    case RemovalDecision::Kind::backUpFirst:
        break;
    }
    VeskKitCore::printLine(QStringLiteral("SAFEGUARD: ") + decision.message + backupSuffix);
    const LibraryBackingUp::Outcome outcome =
        neighbours().backups->createBackupIfNeeded(LibraryBackingUp::Trigger::libraryUpdate);
    if (outcome.kind != LibraryBackingUp::Outcome::Kind::failed)
        return true;
    VeskKitCore::printLine(QStringLiteral("SAFEGUARD: the backup before the removal failed (") + outcome.detail
                           + QStringLiteral(") — nothing is removed") + refusalSuffix);
    return false;
}

std::int64_t LibraryUpdates::convergenceFingerprint(const SongList& songs)
{
    const std::size_t seed = QHashSeed::globalSeed();
    std::size_t combined = 0;
    // XOR makes the order irrelevant but lets equal URLs cancel out in pairs: one and three copies
    // of a URL combine to the same value. Mixing in the number of songs keeps those cases apart.
    for (const SongPtr& song : songs)
        combined ^= qHash(song->assetUrl(), seed);
    return static_cast<std::int64_t>(qHashMulti(seed, songs.size(), combined));
}

void LibraryUpdates::finishConvergence(const SongList& songs, const std::function<void()>& completion)
{
    debugLog(QStringLiteral("Converging library with %1 songs").arg(songs.size()));
    const std::int64_t fingerprint = convergenceFingerprint(songs);
    // An empty result always takes the full path, so that lists and references are refreshed when
    // the library has been emptied.
    if (fingerprint == lastConvergenceFingerprint_.load() && !songs.empty()) {
        reportPhaseComplete(LibraryUpdatePhase::convergence);
    } else {
        lastConvergenceFingerprint_.store(fingerprint);
        refreshListsAfterChange();
        reportPhaseComplete(LibraryUpdatePhase::convergence);
        // Also when the count stayed: a file renamed outside the program or a song whose tags changed
        // leaves references mapped to songs that are no longer in the library.
        rebuildSongReferences();
    }
    library().noteChange(LibraryChangePayload::ChangeKind::fullRefresh);
    library().scheduleDeduplication();
    VeskKitCore::onMainQueue([weak = weakLibrary(), completion] {
        if (auto library = weak.lock())
            library->finishUpdate(completion);
    });
}

void LibraryUpdates::finishUpdate(const std::function<void()>& completion)
{
    // Runs while isUpdating_ is normally still set, so an update requested from inside the
    // completion is turned away.
    if (completion)
        completion();
    if (const auto observer = library().updateObserver())
        observer->libraryUpdateProgress(1.0, true);
    // Retires the pending watchdog timer, which cannot be cancelled and will still fire later.
    ++updateGeneration_;
    isUpdating_.store(false);
    setLastUpdateCompletionTime(VeskKitCore::Clock::current().monotonicNow());
    // The baseline for setNeedsUpdate: until the change fingerprint moves away from this value,
    // further requests are skipped.
    lastUpdateFingerprint_.store(changeFingerprint());
    VeskKitCore::onMainDispatchQueue(
        [] { VeskKitCore::NotificationCenter::defaultCenter().post(SongRefManager::cacheUpdated()); });
    neighbours().updateHelper->resetAfterUpdate();
    if (library().queue().isEmpty())
        library().setNeedsSave();
}

// MARK: Watchdog

void LibraryUpdates::noteSignOfLife()
{
    lastSignOfLifeNanoseconds_.store(monotonicNanoseconds());
}

void LibraryUpdates::armUpdateWatchdog(std::uint64_t generation, double seconds)
{
    VeskKitCore::delay(seconds, [weak = weakLibrary(), generation] {
        if (auto library = weak.lock())
            library->checkUpdateWatchdog(generation);
    });
}

void LibraryUpdates::checkUpdateWatchdog(std::uint64_t generation)
{
    if (generation != updateGeneration_.load() || !isUpdating_.load())
        return;
    const double silent = static_cast<double>(monotonicNanoseconds() - lastSignOfLifeNanoseconds_.load()) / 1e9;
    if (isConverging_.load() || silent < updateWatchdogSeconds) {
        // Waits just for the rest of the allowed silence. If the last sign came 1000 s after the
        // start, the check at 1800 s finds 800 s of silence and arms another 1000 s, so the next
        // one falls at 2800 s. During convergence the full period is granted again.
        armUpdateWatchdog(generation, isConverging_.load() ? updateWatchdogSeconds : updateWatchdogSeconds - silent);
        return;
    }
    VeskKitCore::printLine(QStringLiteral("[Library] Update gave no sign of life for %1 s — ending it").arg(silent, 0, 'f', 0));
    finishUpdate();
}

} // namespace Tolva
