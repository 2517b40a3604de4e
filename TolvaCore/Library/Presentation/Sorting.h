#pragma once

#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/EntityPointers.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <utility>
#include <vector>

namespace Tolva {

// The library's orders of albums and songs.
namespace Sorting {

// The sort fields that are not texts.
enum class NonString { dateAdded = 2, dateReleased = 3, favorite = 4 };
// None for 0, 1 and anything from 5 up.
std::optional<NonString> nonStringFromRawValue(qint64 rawValue);

// The localised title of an album-list order, as the settings offer it.
QString albumSortingTitle(Album::Sorting sorting);

// In-artist album order ("Album sorting in artist"): 0 newest release first, 1 oldest first, anything
// else (or none) by name. An absent year counts as 0; equal years fall back to the name order.
AlbumList albumsInArtistOrder(const AlbumList& albums, std::optional<qint64> mode);

// The songs in the album order of the given albums: songs without an album title first, then the songs
// of each album in album order, songs of albums not in the list last; within an album by lower-cased
// album title, disc, track and input order.
SongList songsInAlbumOrder(const SongList& songs, const AlbumList& albums);

// The album-list order of "Album sorting in library" with the sections it produces: by title (also
// for values outside the known ones) and by artist, the localised index sections of the title or of
// the artist; by date added and by release year, two sections (with a date or year, newest first,
// then without, by name); shuffled, one section in a new random order at every call.
std::pair<AlbumList, std::vector<AlbumList>> sortedAlbumsWithSections(const AlbumList& albums);

} // namespace Sorting
} // namespace Tolva
