#pragma once

#include "TolvaCore/Library/Changes/LibraryEventPoster.h"
#include "TolvaCore/Library/Neighbours/LibraryListManaging.h"

#include "VeskKitCore/Dispatch/SerialQueue.h"

#include <mutex>

namespace Tolva {

// The list manager the library uses until the lists subsystem supplies its own: it keeps the playlist
// groups it is given, builds no lists and announces playlist changes.
class DetachedListManager final : public LibraryListManaging {
public:
    // Playlist changes are told through `events`, the library's.
    explicit DetachedListManager(LibraryEventPoster events);

    LibraryPlaylistGroups playlists() const override;
    void setUserPlaylists(PlaylistList playlists) override;
    void appendUserPlaylists(const PlaylistList& playlists) override;
    LibraryDynamicLists lists() const override { return {}; }
    void buildLists() override {}
    void updateDynamicLists() override {}
    void refreshSmartPlaylistSongs() override {}
    void refreshSystemLibraryPlaylists() override {}
    void notifyPlaylistsUpdated(bool fromSmartPlaylists) override;
    void addUpdateOperation(std::function<void()> operation) override;

private:
    mutable std::mutex mutex_;
    LibraryPlaylistGroups groups_;
    VeskKitCore::SerialQueue operations_;
    const LibraryEventPoster events_;
};

} // namespace Tolva
