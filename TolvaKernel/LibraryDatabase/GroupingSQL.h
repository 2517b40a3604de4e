#pragma once

#include <QString>

#include <string>

namespace Tolva {

// The album and artist rules as SQL, shared by the queries of the catalogue that group in SQLite.
namespace GroupingSQL {

// The common table expression "valid_artists AS (...)": every album artist of a song that is not part
// of a compilation. To follow "WITH ".
extern const char* const validArtists;

// The resolved artist of a song over the table qualifier ("" or "s."): the track artist of a
// compilation song, else the album artist.
std::string resolvedArtist(const char* prefix);

// The album artist a song is listed under over the table qualifier: "__compilation__" for a song of a
// compilation, else its album artist.
std::string listedAlbumArtist(const char* prefix);

// The album key over the table qualifier ("" or "s."); its various-artists text is parameter ?1, so a
// statement may use the key more than once and binds `lowercasedVariousArtists()` first.
std::string albumKey(const char* prefix);
QString lowercasedVariousArtists();

} // namespace GroupingSQL
} // namespace Tolva
