/*
 * Hands out the playlists and home lists held by the context's list manager and keeps no copy of
 * its own, so each getter asks the manager again. Rebuilding and importing also go through the
 * manager, and a notification follows once the new state is in place. Adding songs to a playlist
 * needs neither the manager nor the context, as it works only on the playlist it is given.
 */
#include "TolvaCore/Library/Reading/LibraryPlaylists.h"

#include "TolvaCore/Library/Changes/LibraryChangeNotifications.h"

#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Dispatch/Dispatch.h"

namespace Tolva {

LibraryPlaylists::LibraryPlaylists(LibraryContext& context, LibraryChangeNotifications& changes)
    : context_(context), changes_(changes)
{
}

PlaylistList LibraryPlaylists::smartPlaylists() const { return context_.listManager()->playlists().smart; }
PlaylistList LibraryPlaylists::utilityPlaylists() const { return context_.listManager()->playlists().utility; }
PlaylistList LibraryPlaylists::systemLibraryPlaylists() const { return context_.listManager()->playlists().systemLibrary; }
PlaylistList LibraryPlaylists::userPlaylists() const { return context_.listManager()->playlists().user; }
AlbumList LibraryPlaylists::favoriteAlbums() const { return context_.listManager()->lists().favoriteAlbums; }
AlbumList LibraryPlaylists::recentlyAddedAlbums() const { return context_.listManager()->lists().recentlyAddedAlbums; }
SongList LibraryPlaylists::mostPlayedSongs() const { return context_.listManager()->lists().mostPlayedSongs; }
AlbumList LibraryPlaylists::mostPlayedAlbums() const { return context_.listManager()->lists().mostPlayedAlbums; }

PlaylistList LibraryPlaylists::allPlaylists() const
{
    // Both groups come from one answer of the list manager, not from two separate calls. Utility
    // and system library playlists are left out.
    const LibraryPlaylistGroups groups = context_.listManager()->playlists();
    PlaylistList all = groups.smart;
    all.insert(all.end(), groups.user.begin(), groups.user.end());
    return all;
}

void LibraryPlaylists::updateUtilityLists()
{
    context_.listManager()->buildLists();
    context_.listManager()->refreshSmartPlaylistSongs();
    changes_.updateDynamicLists();
}

void LibraryPlaylists::importSystemLibraryPlaylists()
{
    const LibraryNeighbours services = context_.neighbours();
    // The playlists are appended before the notice is handed to the main queue, so they are
    // already in place when it runs.
    services.listManager->appendUserPlaylists(services.systemLibraryUpdater->systemLibraryPlaylists());
    VeskKitCore::onMainQueue([manager = services.listManager] { manager->notifyPlaylistsUpdated(false); });
    context_.setNeedsSave();
}

int LibraryPlaylists::addMissingSongs(const SongList& songs, Playlist& playlist)
{
    SongList current = playlist.songs();
    const EntitySet<Song> present(current.begin(), current.end());
    SongList missing;
    for (const SongPtr& song : songs)
        if (song && !present.contains(song))
            missing.push_back(song);
    // With A and B in the playlist, the songs B, null and C append C and return 1. When nothing is
    // missing, the playlist is not written at all.
    if (!missing.empty()) {
        current.insert(current.end(), missing.begin(), missing.end());
        playlist.setSongs(std::move(current));
    }
    return static_cast<int>(missing.size());
}

} // namespace Tolva
