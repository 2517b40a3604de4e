/*
 * Stores a collection's songs behind the lock inherited from MediaEntity; readers get a copied
 * list that later writes leave untouched.
 */
#include "TolvaModel/Entities/CollectionEntity.h"

namespace Tolva {

CollectionEntity::CollectionEntity(std::optional<QString> name, SongList songs)
    : MediaEntity(std::move(name)), songs_(std::move(songs))
{
}

SongList CollectionEntity::songs() const
{
    return readLocked(songs_);
}

void CollectionEntity::setSongs(SongList songs)
{
    writeLocked(songs_, std::move(songs));
}

} // namespace Tolva
