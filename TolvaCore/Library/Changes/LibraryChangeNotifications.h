#pragma once

#include "TolvaCore/Foundation/LibraryChangePayload.h"
#include "TolvaCore/Library/Context/LibraryContext.h"

#include "TolvaModel/Entities/EntityPointers.h"

#include "VeskKitCore/Defaults/Defaults.h"

#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

namespace Tolva {

class LibraryReadCaches;
class UpdateOperationQueue;

// How the library tells the program about its changes and asks itself for deferred work: every change
// goes through noteChange once it is stored, which moves the entity cache's version once and hands the
// change to the library's events (`changed` on the main thread, one hop, coalesced with its payload
// merged).
class LibraryChangeNotifications {
public:
    LibraryChangeNotifications(LibraryContext& context, LibraryReadCaches& caches, UpdateOperationQueue& updateOperations);
    using ChangeKind = LibraryChangePayload::ChangeKind;

    // Any thread, after the change is stored: invalidates every versioned cache now (one version bump)
    // and announces on the main thread.
    void noteChange(ChangeKind kind, const QSet<QString>& songIDs = {});
    // Any thread: the library's `changed` on the main thread's next turn (coalesced, payloads merged).
    void notifyDataUpdate(const LibraryChangePayload& payload);
    // After a streamed batch: at most one "songs added" per 2 seconds; then the completion.
    void notifyStreamingChange(const QSet<QString>& songIDs, const std::function<void()>& completion = {});
    // Tells the user that a change they made to `what` could not be stored (the library's `writeFailed`
    // with the text to show); any thread.
    void reportWriteFailure(const QString& what, const LibraryError& failure);
    // As above, naming one song by its title and more by their count.
    void reportWriteFailure(const SongList& songs, const LibraryError& failure);
    // A full refresh now, and a convergence request.
    void requestConvergence();
    // The deferred convergence the library asked itself for (requestConvergence).
    void convergeWithCurrentSongs();
    void reloadAfterChange(const std::function<void()>& completion = {});
    void updateDynamicLists();
    // Plays or likes stored: the lists (the tally's listeners) run from here. Any thread.
    void noteUserDataChange();
    // A setting was written (the writer's thread): the album order or the utility lists follow theirs.
    void preferencesChanged(const VeskKitCore::Defaults::Key& changed);
    void invalidateAlbumOrder();
    void reshuffleAlbumsIfNeeded();

private:
    std::mutex streamingMutex_;
    std::optional<std::chrono::steady_clock::time_point> lastStreamingNotifyTime_;
    LibraryContext& context_;
    LibraryReadCaches& caches_;
    UpdateOperationQueue& updateOperations_;
};

} // namespace Tolva
