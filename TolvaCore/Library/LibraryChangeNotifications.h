#pragma once

#include "TolvaCore/Library/LibraryChangePayload.h"
#include "TolvaCore/Library/LibraryState.h"

#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

namespace VeskKitCore {
struct Notification;
}

namespace Tolva {

// How the library tells the program about its changes and asks itself for deferred work: every change
// goes through noteChange, which moves the entity cache's version at once and announces "Library has
// been updated." from the main thread, coalesced with its payload merged.
class LibraryChangeNotifications : public virtual LibraryState {
public:
    using ChangeKind = LibraryChangePayload::ChangeKind;

    // Any thread: invalidates every versioned cache now, announces later on the main thread.
    void noteChange(ChangeKind kind, const QSet<QString>& songIDs = {});
    // Main thread: enqueues "Library has been updated." (as soon as possible, coalesced by name, payloads
    // merged).
    void notifyDataUpdate(const LibraryChangePayload& payload);
    // After a streamed batch: at most one "songs added" per 2 seconds; then the completion.
    void notifyStreamingChange(const QSet<QString>& songIDs, const std::function<void()>& completion = {});
    // A full refresh now, and a convergence request.
    void requestConvergence();
    // Handler of "Library convergence requested.".
    void convergeWithCurrentSongs();
    // Main thread.
    void reloadAfterChange(const std::function<void()>& completion = {});
    // Handler of "Smart Playlist update requested.".
    void updateDynamicLists();
    void userPlaylistsChanged();
    // Handler of "Defaults have changed.".
    void preferencesChanged(const VeskKitCore::Notification& notification);
    void invalidateAlbumOrder();
    void reshuffleAlbumsIfNeeded();

    // Enqueues a self-request or announcement without user info (as soon as possible, coalesced by name).
    static void enqueueCoalesced(const QString& name);

protected:
    LibraryChangeNotifications() = default;

private:
    std::mutex streamingMutex_;
    std::optional<std::chrono::steady_clock::time_point> lastStreamingNotifyTime_;
};

} // namespace Tolva
