/*
 * Builds the SQL fragments for the album and artist rules. Each builder puts the caller's
 * qualifier before its column names, so one rule serves both a bare and an aliased songs table.
 * Nothing runs here; callers splice the text into their own statements.
 */
#include "TolvaKernel/LibraryDatabase/GroupingSQL.h"

#include "TolvaKernel/LibraryDatabase/UnicodeSQLFunctions.h"

#include "TolvaModel/Library/EntityStrings.h"

namespace Tolva::GroupingSQL {

const char* const validArtists = R"sql(valid_artists AS (
    SELECT DISTINCT album_artist_name AS name
    FROM songs
    WHERE is_part_of_compilation = 0
      AND album_artist_name IS NOT NULL
      AND album_artist_name != ''
))sql";

std::string resolvedArtist(const char* prefix)
{
    const std::string p = prefix;
    return "CASE WHEN " + p + "is_part_of_compilation THEN " + p + "artist_name ELSE " + p + "album_artist_name END";
}

std::string listedAlbumArtist(const char* prefix)
{
    const std::string p = prefix;
    return "CASE WHEN " + p + "is_part_of_compilation THEN '__compilation__' ELSE " + p + "album_artist_name END";
}

std::string albumKey(const char* prefix)
{
    const std::string p = prefix;
    // COALESCE is needed because || with NULL gives NULL: title "Blue" without an album artist
    // gives "blue|||".
    return "unicode_lower(" + p + "album_title) || '|||' || unicode_lower(CASE WHEN " + p +
           "is_part_of_compilation THEN ?1 ELSE COALESCE(" + p + "album_artist_name, '') END)";
}

QString lowercasedVariousArtists()
{
    return UnicodeSQLFunctions::lowercased(EntityStrings::variousArtists());
}

} // namespace Tolva::GroupingSQL
