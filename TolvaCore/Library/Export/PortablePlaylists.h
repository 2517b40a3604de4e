#pragma once

#include "TolvaCore/Library/Neighbours/LibraryListManaging.h"

#include "TolvaModel/Entities/EntityPointers.h"

namespace Tolva {

class LibraryContext;

// What of the library leaves the device for a nearby one: which playlists, and never a hidden song.
namespace PortablePlaylists {

// The playlists sent, in three runs: the smart playlists, the user playlists, then the utility lists
// that are not private. The system-library playlists never leave.
struct Runs {
    PlaylistList smart;
    PlaylistList user;
    PlaylistList utility;

    PlaylistList all() const;
};

Runs select(const LibraryPlaylistGroups& groups);
// The runs of the library's list manager; throws LibraryExportError(playlistsUnavailable) before the
// library has one, rather than sending a library without its playlists.
Runs ofLibrary(const LibraryContext& library);

// Hidden songs are filtered on the sending side, whatever the receiving side does.
SongList withoutHiddenSongs(const SongList& songs);

} // namespace PortablePlaylists
} // namespace Tolva
