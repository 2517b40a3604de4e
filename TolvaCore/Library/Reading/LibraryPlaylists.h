#pragma once

#include "TolvaCore/Library/Context/LibraryContext.h"

#include "TolvaModel/Entities/Playlist.h"

namespace Tolva {

class LibraryChangeNotifications;

// The playlists and home lists of the library, as its list manager keeps them.
class LibraryPlaylists {
public:
    LibraryPlaylists(LibraryContext& context, LibraryChangeNotifications& changes);

    PlaylistList smartPlaylists() const;
    PlaylistList utilityPlaylists() const;
    PlaylistList systemLibraryPlaylists() const;
    PlaylistList userPlaylists() const;
    // The smart playlists followed by the user playlists.
    PlaylistList allPlaylists() const;
    AlbumList favoriteAlbums() const;
    AlbumList recentlyAddedAlbums() const;
    SongList mostPlayedSongs() const;
    AlbumList mostPlayedAlbums() const;

    void updateUtilityLists();
    void importSystemLibraryPlaylists();
    // Appends the songs not yet in the playlist; answers how many.
    static int addMissingSongs(const SongList& songs, Playlist& playlist);

private:
    LibraryContext& context_;
    LibraryChangeNotifications& changes_;
};

} // namespace Tolva
