#pragma once

#include "TolvaCore/Library/Context/LibraryError.h"
#include "TolvaCore/Library/Changes/RemovalSafeguard.h"
#include "TolvaCore/Library/Context/LibraryContext.h"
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

class LibraryEntities;
class LibraryMirror;
class LibraryMutations;
class LibraryChangeNotifications;
class RemovalSafeguard;
class UpdateOperationQueue;

// Updates of the library from its sources and the convergence of their results, behind the removal
// safeguard.
//
// An update runs from updateLibraryIfNeeded to finishUpdate. An update whose result never arrives is
// ended by a watchdog after `updateWatchdogSeconds` without a sign of life (a streamed batch or the
// start of convergence), so it cannot block later updates; a result that arrives after its update
// ended is ignored.
class LibraryUpdates {
public:
    LibraryUpdates(LibraryContext& context, LibraryEntities& entities, LibraryMirror& mirror, LibraryMutations& mutations, LibraryChangeNotifications& changes, RemovalSafeguard& safeguard, UpdateOperationQueue& updateOperations);
    using RemovalDecision = LibraryRemovalDecision;
    // The end of a streamed batch: no failure when its songs were written.
    using BatchCompletion = LibraryWriteCompletion;

    static constexpr double updateGateSeconds = 5.0;
    static constexpr double updateWatchdogSeconds = 1800.0;

    void setNeedsUpdate();
    // The deferred update the library asked itself for (setNeedsUpdate).
    void updateLibraryIfNeeded();
    void requestUpdate(bool fullRescan, bool musicFilesRescan, bool systemLibraryReimport, bool intentionalFolderChange);
    void handleExternalFolderChanged();
    // One streamed batch of an update or import. A batch that could not be written is not announced;
    // the completion says why.
    void persistChangesTo(const SongList& songs, BatchCompletion completion = {});
    void refreshAfterImport();
    // Runs on the update operation queue.
    void converge(const LibraryUpdateContainer& container);
    // The current songs minus those whose URL is not kept, unless the safeguard refuses. Throws
    // LibraryError when the songs cannot be read: a failed read must never become an empty library.
    // The songs left after a pass that listed `keptURLs`; none when every song stays, which is found
    // from the rows' locations alone without reading any song.
    std::optional<SongList> reconcileKeeping(const std::vector<QUrl>& keptURLs);
    void finishConvergence(const SongList& songs, const std::function<void()>& completion = {});
    // Main thread.
    void finishUpdate(const std::function<void()>& completion = {});

    // Of the songs' URLs and the tags references resolve by; independent of the songs' order; meaningful
    // only within one process.
    static std::int64_t convergenceFingerprint(const SongList& songs);

    bool isIntentionalFolderChange() const;
    bool needsLibraryUpdate() const { return context_.flags.needsLibraryUpdate.load(); }
    std::optional<std::chrono::steady_clock::time_point> lastUpdateCompletionTime() const;
    std::int64_t lastConvergenceFingerprint() const { return context_.flags.lastConvergenceFingerprint.load(); }

private:
    void convergeContainer(const LibraryUpdateContainer& container);
    void convergeEmptySources(const LibraryUpdateContainer& container, const LibraryUpdateHelping::UserRequests& requests);
    // Deduplication, then the end of the update on the main queue.
    void finishWithoutConvergence();
    void refreshListsAfterChange() const;
    void rebuildSongReferences() const;
    void reportPhaseComplete(LibraryUpdatePhase phase) const;
    qint64 checkedSongCount() const;
    LibraryUpdateHelping::UserRequests userRequests() const;
    void setLastUpdateCompletionTime(std::optional<std::chrono::steady_clock::time_point> time);
    void noteSignOfLife();
    void armUpdateWatchdog(std::uint64_t generation, double seconds);
    void checkUpdateWatchdog(std::uint64_t generation);

    mutable std::mutex completionTimeMutex_;
    std::optional<std::chrono::steady_clock::time_point> lastUpdateCompletionTime_;
    std::atomic<std::uint64_t> updateGeneration_{0};
    std::atomic<std::int64_t> lastSignOfLifeNanoseconds_{0};
    LibraryContext& context_;
    LibraryEntities& entities_;
    LibraryMirror& mirror_;
    LibraryMutations& mutations_;
    LibraryChangeNotifications& changes_;
    RemovalSafeguard& safeguard_;
    UpdateOperationQueue& updateOperations_;
};

} // namespace Tolva
