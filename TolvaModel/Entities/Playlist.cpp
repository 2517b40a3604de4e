/*
 * Checks at compile time that Playlist fills its role; storage and locking come from
 * CollectionEntity.
 */
#include "TolvaModel/Entities/Playlist.h"

#include "TolvaModel/Entities/EntityRoles.h"

namespace Tolva {

static_assert(PlaylistSpec<Playlist>);

Playlist::Playlist(std::optional<QString> name, SongList songs)
    : CollectionEntity(std::move(name), std::move(songs))
{
}

} // namespace Tolva
