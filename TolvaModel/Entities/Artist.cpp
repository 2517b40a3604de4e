/*
 * Keeps an artist's album list behind the entity lock and builds its sort strings from the
 * overridable name(), so a subclass that supplies the name also changes collation.
 */
#include "TolvaModel/Entities/Artist.h"

#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/EntityRoles.h"
#include "TolvaModel/Library/EntityStrings.h"

namespace Tolva {

static_assert(ArtistSpec<Artist>);

Artist::Artist(std::optional<QString> name, AlbumList albums, SongList songs)
    : CollectionEntity(std::move(name), std::move(songs)), albums_(std::move(albums))
{
}

AlbumList Artist::albums() const { return readLocked(albums_); }
void Artist::setAlbums(AlbumList albums) { writeLocked(albums_, std::move(albums)); }
void Artist::sortAlbums() {}

QString Artist::sortName() const
{
    // Only an absent name gets the placeholder; a present but empty one stays empty.
    return name().value_or(EntityStrings::unknownArtist());
}

QString Artist::stringForCollation() const
{
    return VeskKitCore::LocalizedPrefixes::strippingPrefix(sortName());
}

} // namespace Tolva
