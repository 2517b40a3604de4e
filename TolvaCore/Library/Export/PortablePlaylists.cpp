/*
 * Decides which playlists and songs may leave the device. The playlists come from the library's
 * list manager and are split by select into three runs, while hidden songs are removed by a
 * separate filter that callers apply to each song list.
 */
#include "TolvaCore/Library/Export/PortablePlaylists.h"

#include "TolvaCore/Library/Export/LibraryExportError.h"
#include "TolvaCore/Library/Context/LibraryContext.h"
#include "TolvaCore/Playlists/SmartPlaylist.h"
#include "TolvaModel/Entities/Song.h"

#include <algorithm>

namespace Tolva::PortablePlaylists {

PlaylistList Runs::all() const
{
    PlaylistList playlists = smart;
    playlists.insert(playlists.end(), user.begin(), user.end());
    playlists.insert(playlists.end(), utility.begin(), utility.end());
    return playlists;
}

Runs select(const LibraryPlaylistGroups& groups)
{
    Runs runs{.smart = groups.smart, .user = groups.user, .utility = {}};
    std::copy_if(groups.utility.begin(), groups.utility.end(), std::back_inserter(runs.utility),
                 [](const PlaylistPtr& playlist) {
                     // Only a smart playlist can be marked private here; a utility list of another
                     // type fails the cast and is kept.
                     const auto* smart = dynamic_cast<const SmartPlaylist*>(playlist.get());
                     return !(smart && smart->description().isPrivate);
                 });
    return runs;
}

Runs ofLibrary(const LibraryContext& library)
{
    // The manager is held in a local so that the checked one is also the one used.
    const auto manager = library.neighbours().listManager;
    if (!manager)
        throw LibraryExportError::playlistsUnavailable();
    return select(manager->playlists());
}

SongList withoutHiddenSongs(const SongList& songs)
{
    SongList visible;
    visible.reserve(songs.size());
    // Null entries are dropped too, so callers may dereference each song of the result.
    std::copy_if(songs.begin(), songs.end(), std::back_inserter(visible),
                 [](const SongPtr& song) { return song && !song->isHidden(); });
    return visible;
}

} // namespace Tolva::PortablePlaylists
