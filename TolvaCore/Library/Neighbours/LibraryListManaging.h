#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <functional>

namespace Tolva {

// The list manager's playlist groups, each in display order.
struct LibraryPlaylistGroups {
    PlaylistList smart;
    PlaylistList utility;
    PlaylistList systemLibrary;
    PlaylistList user;
};

// The list manager's dynamic lists.
struct LibraryDynamicLists {
    SongList hiddenSongs;
    AlbumList favoriteAlbums;
    AlbumList recentlyAddedAlbums;
    SongList mostPlayedSongs;
    AlbumList mostPlayedAlbums;
};

// What the library needs of its list manager (utility and smart lists, playlist groups).
class LibraryListManaging {
public:
    virtual ~LibraryListManaging() = default;

    virtual LibraryPlaylistGroups playlists() const = 0;
    virtual void setUserPlaylists(PlaylistList playlists) = 0;
    virtual void appendUserPlaylists(const PlaylistList& playlists) = 0;
    virtual LibraryDynamicLists lists() const = 0;

    // (Re)creates the utility lists and smart playlists.
    virtual void buildLists() = 0;
    // Rebuilds the dynamic lists from the database and announces them on the main queue.
    virtual void updateDynamicLists() = 0;
    virtual void refreshSmartPlaylistSongs() = 0;
    virtual void refreshSystemLibraryPlaylists() = 0;
    // Announces the playlists changed through the library's events (`playlistsChanged`), coalesced.
    virtual void notifyPlaylistsUpdated(bool fromSmartPlaylists) = 0;
    // Adds work to the manager's own serial operation queue.
    virtual void addUpdateOperation(std::function<void()> operation) = 0;
};

} // namespace Tolva
