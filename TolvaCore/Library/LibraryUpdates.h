#pragma once

#include "TolvaCore/Library/LibraryError.h"
#include "TolvaCore/Library/LibraryState.h"
#include "TolvaCore/Library/Neighbours/LibraryUpdateHelping.h"

#include "VeskKitCore/Dispatch/SerialQueue.h"

#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace Tolva {

// What the removal safeguard decides about removing songs after a scan, with the reason.
struct LibraryRemovalDecision {
    enum class Kind { refuse, backUpFirst, proceed };

    Kind kind = Kind::proceed;
    QString message;

    static LibraryRemovalDecision refuse(QString message) { return {Kind::refuse, std::move(message)}; }
    static LibraryRemovalDecision backUpFirst(QString message) { return {Kind::backUpFirst, std::move(message)}; }
    static LibraryRemovalDecision proceed() { return {Kind::proceed, {}}; }

    bool operator==(const LibraryRemovalDecision& other) const = default;
};

// Updates of the library from its sources and the convergence of their results, behind the removal
// safeguard.
//
// An update runs from updateLibraryIfNeeded to finishUpdate. An update whose result never arrives is
// ended by a watchdog after `updateWatchdogSeconds` without a sign of life (a streamed batch or the
// start of convergence), so it cannot block later updates; a result that arrives after its update
// ended is ignored.
class LibraryUpdates : public virtual LibraryState {
public:
    using RemovalDecision = LibraryRemovalDecision;
    // The end of a streamed batch: no failure when its songs were written.
    using BatchCompletion = std::function<void(const std::optional<LibraryError>& failure)>;

    static constexpr double updateGateSeconds = 5.0;
    static constexpr double updateWatchdogSeconds = 1800.0;

    void setNeedsUpdate();
    // Handler of "Please update the library.".
    void updateLibraryIfNeeded();
    void requestUpdate(bool fullRescan, bool musicFilesRescan, bool systemLibraryReimport, bool intentionalFolderChange);
    void systemLibraryAuthorizationChanged();
    void handleExternalFolderChanged();
    // One streamed batch of an update or import. A batch that could not be written is not announced;
    // the completion says why.
    void persistChangesTo(const SongList& songs, BatchCompletion completion = {});
    void refreshAfterImport();
    // Runs on the update operation queue.
    void converge(const LibraryUpdateContainer& container);
    // The current songs minus those whose URL is not kept, unless the safeguard refuses. Throws
    // LibraryError when the songs cannot be read: a failed read must never become an empty library.
    SongList reconcileKeeping(const std::vector<QUrl>& keptURLs);
    // Refuses any removal of file-based songs while the library folder is missing or unreadable.
    RemovalDecision removalDecision(int fileBasedRemovals, int fileBasedTotal, int removals, int total) const;
    // Applies a decision: a refusal, or a backup first that refuses when the backup failed (made or
    // skipped as recent lets the removal go ahead). The suffixes end the "SAFEGUARD:" lines of a
    // refusal and of a backup. True when the removal may go ahead.
    bool removalPermitted(const RemovalDecision& decision, const QString& refusalSuffix,
                          const QString& backupSuffix) const;
    void finishConvergence(const SongList& songs, const std::function<void()>& completion = {});
    // Main thread.
    void finishUpdate(const std::function<void()>& completion = {});

    // Independent of the songs' order; meaningful only within one process.
    static std::int64_t convergenceFingerprint(const SongList& songs);

    // The update operation queue ("Library.updateOperationQueue"): one operation at a time.
    void addUpdateOperation(std::function<void()> operation);
    // Blocks until the operations added before have run.
    void drainUpdateOperations();
    bool isIntentionalFolderChange() const;
    bool needsLibraryUpdate() const { return needsLibraryUpdate_.load(); }
    std::optional<std::chrono::steady_clock::time_point> lastUpdateCompletionTime() const;
    std::int64_t lastConvergenceFingerprint() const { return lastConvergenceFingerprint_.load(); }

protected:
    LibraryUpdates();

private:
    void convergeContainer(const LibraryUpdateContainer& container);
    void convergeEmptySources(const LibraryUpdateContainer& container, const LibraryUpdateHelping::UserRequests& requests);
    // Deduplication, then the end of the update on the main queue.
    void finishWithoutConvergence();
    void refreshListsAfterChange() const;
    static void rebuildSongReferences();
    void reportPhaseComplete(LibraryUpdatePhase phase) const;
    qint64 checkedSongCount() const;
    LibraryUpdateHelping::UserRequests userRequests() const;
    void setLastUpdateCompletionTime(std::optional<std::chrono::steady_clock::time_point> time);
    void noteSignOfLife();
    void armUpdateWatchdog(std::uint64_t generation, double seconds);
    void checkUpdateWatchdog(std::uint64_t generation);

    VeskKitCore::SerialQueue updateOperationQueue_;
    mutable std::mutex completionTimeMutex_;
    std::optional<std::chrono::steady_clock::time_point> lastUpdateCompletionTime_;
    std::atomic<std::uint64_t> updateGeneration_{0};
    std::atomic<std::int64_t> lastSignOfLifeNanoseconds_{0};
};

} // namespace Tolva
