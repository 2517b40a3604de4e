#pragma once

#include "TolvaCore/Library/Reading/GroupMembership.h"

#include "TolvaKernel/LibraryDatabase/AlbumRow.h"
#include "TolvaKernel/LibraryDatabase/ArtistRow.h"

#include "TolvaModel/Entities/EntityPointers.h"

#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace Tolva {

class LibraryDatabase;
class LibraryEntities;

// A whole album or artist listing at one version, with the membership of its songs read in the same
// pass, so that a later version is patched from the songs a change names: only the groups those songs
// left or joined are read again, and the other rows keep their places (ListingOrder gives every row
// one). Immutable once made.
template <class Row, class Entity>
struct HeldListing {
    std::vector<Row> rows; // in the listing's order, parallel to `entities`
    std::vector<std::shared_ptr<Entity>> entities;
    std::shared_ptr<const GroupMembership> membership;
};
using HeldAlbums = HeldListing<AlbumRow, Album>;
using HeldArtists = HeldListing<ArtistRow, Artist>;

namespace HeldListings {

// The listings read whole.
HeldAlbums readAlbums(const LibraryDatabase& database, LibraryEntities& entities);
HeldArtists readArtists(const LibraryDatabase& database, LibraryEntities& entities);

// The listing once the songs `changed` were added, removed or rewritten: equal to the listing read
// whole after the change, order included. None when more than one song in twenty changed, where
// reading it whole costs less.
std::optional<HeldAlbums> patchedAlbums(const HeldAlbums& held, const QSet<QString>& changed,
                                        const LibraryDatabase& database, LibraryEntities& entities);
std::optional<HeldArtists> patchedArtists(const HeldArtists& held, const QSet<QString>& changed,
                                          const LibraryDatabase& database, LibraryEntities& entities);

} // namespace HeldListings
} // namespace Tolva
