/*
 * Ranks albums and artists by grouping songs, ordering the groups and cutting the result at a
 * limit. For keys and names, a method describes its ranking as a Pick, albumKeys or artistNames
 * turns that into SQL, and albumKeysFor or artistNamesFor runs it. The methods that return full
 * rows skip Pick and hand one of two constant queries to GroupedListing, which albums and artists
 * share.
 */
#include "TolvaKernel/LibraryDatabase/PickQueries.h"

#include "TolvaKernel/LibraryDatabase/CatalogueQuery.h"
#include "TolvaKernel/LibraryDatabase/GroupedListing.h"
#include "TolvaKernel/LibraryDatabase/GroupingSQL.h"

namespace Tolva {

namespace {

// Keeps songs without a user_metadata row; their m columns read as NULL, which is why the play
// counts are wrapped in COALESCE.
const std::string withPlays = "LEFT JOIN user_metadata m ON m.song_id = s.id";
// The join alone only drops songs without a user_metadata row. The liked condition is the
// songFilter on m.is_favorite, which must go with it.
const std::string likedOnly = "INNER JOIN user_metadata m ON m.song_id = s.id";

// How a pick measures and orders its groups.
struct Pick {
    std::string join = {};
    // Follows an existing WHERE condition, so it must begin with " AND ".
    std::string songFilter = {};
    std::string measure = {}; // ", expression AS name", selected after the album key or artist name
    // Carries its own HAVING keyword, so that it can be left empty.
    std::string having = {};
    // Must be set: ORDER BY is written in any case, and an empty text would make the SQL invalid.
    std::string orderBy = {};
};

// Album keys first in the select list, so that a fetch of texts returns the keys.
std::string albumKeys(const Pick& pick)
{
    // Songs with a NULL or empty album title belong to no album here. The songFilter acts before
    // grouping, so songs it removes do not count in the measure either.
    return "SELECT " + GroupingSQL::albumKey("s.") + " AS album_key" + pick.measure + "\nFROM songs s " + pick.join +
           "\nWHERE s.album_title IS NOT NULL AND s.album_title != ''" + pick.songFilter +
           "\nGROUP BY album_key " + pick.having + "\nORDER BY " + pick.orderBy + "\nLIMIT ?";
}

// Resolved artist names first, restricted to valid artists; the measure may read the play count pc of
// the per-song rows, so the join must bring user_metadata m.
std::string artistNames(const Pick& pick)
{
    // The resolved step gives one row per song with its artist name and pc, and the outer query
    // groups those rows. Outside that step only resolved_artist and pc exist, so a condition on s
    // or m has to go into songFilter. "WHERE 1" is there so that a filter starting with AND can
    // follow.
    return "WITH " + std::string(GroupingSQL::validArtists) + ",\nresolved AS (\n    SELECT " +
           GroupingSQL::resolvedArtist("s.") + " AS resolved_artist, COALESCE(m.play_count, 0) AS pc\n" +
           "    FROM songs s " + pick.join + "\n    WHERE 1" + pick.songFilter + "\n)\nSELECT resolved_artist" +
           pick.measure + "\nFROM resolved\nWHERE resolved_artist IN (SELECT name FROM valid_artists)" +
           "\nGROUP BY resolved_artist " + pick.having + "\nORDER BY " + pick.orderBy + "\nLIMIT ?";
}

const GroupedListing::Query mostPlayedRows = {
    .join = withPlays,
    .measureExpression = "COALESCE(m.play_count, 0)",
    .measure = GroupedListing::Measure::sum,
    .positiveMeasure = true,
    .order = GroupedListing::Order::measureDescending,
};

// The maximum makes the latest play decide: songs last played on the 3rd, 9th and 5th place their
// album at the 9th.
const GroupedListing::Query recentlyPlayedRows = {
    .join = withPlays,
    .counted = "m.date_last_played IS NOT NULL",
    .measureExpression = "m.date_last_played",
    .measure = GroupedListing::Measure::maximum,
    .order = GroupedListing::Order::measureDescending,
};

} // namespace

// Album SQL needs one value more than artist SQL, the lowercased various-artists text. It goes
// ahead of the limit because the album key expression comes before LIMIT in the statement.
std::vector<QString> PickQueries::albumKeysFor(const char* operation, const std::string& sql, int limit) const
{
    return CatalogueQuery::read(access_, operation, [&](SQLite::Database& db) {
        return CatalogueQuery::texts(db, sql, GroupingSQL::lowercasedVariousArtists(), limit);
    });
}

std::vector<QString> PickQueries::artistNamesFor(const char* operation, const std::string& sql, int limit) const
{
    return CatalogueQuery::read(access_, operation,
                                [&](SQLite::Database& db) { return CatalogueQuery::texts(db, sql, limit); });
}

std::vector<QString> PickQueries::mostPlayedAlbumKeys(int limit) const
{
    // Built on the first call and reused after that, so the text must not depend on an argument;
    // the limit is bound at each run. The HAVING clause removes the albums without plays that the
    // left join lets in.
    static const std::string sql = albumKeys({.join = withPlays,
                                              .measure = ", COALESCE(SUM(m.play_count), 0) AS total_pc",
                                              .having = "HAVING total_pc > 0",
                                              .orderBy = "total_pc DESC"});
    return albumKeysFor("mostPlayedAlbumKeys", sql, limit);
}

std::vector<QString> PickQueries::albumKeysByEarliestAdded(int limit) const
{
    // The minimum ties an album to its first song: one begun in January and completed in June
    // ranks as January.
    static const std::string sql =
        albumKeys({.measure = ", MIN(s.date_added) AS earliest_added", .orderBy = "earliest_added DESC"});
    return albumKeysFor("albumKeysByEarliestAdded", sql, limit);
}

std::vector<QString> PickQueries::albumKeysByPlayCount(int limit) const
{
    // The filter runs before the sum, so only plays of liked songs count: a liked song with 2
    // plays beside an unliked one with 50 gives 2. There is no HAVING clause, so albums whose
    // liked songs were never played stay, at the end.
    static const std::string sql = albumKeys({.join = likedOnly,
                                              .songFilter = " AND m.is_favorite = 1",
                                              .measure = ", COALESCE(SUM(m.play_count), 0) AS total_pc",
                                              .orderBy = "total_pc DESC"});
    return albumKeysFor("albumKeysByPlayCount", sql, limit);
}

std::vector<QString> PickQueries::randomAlbumKeys(int limit) const
{
    // The order is drawn per group, not per song, so a long album has no better chance than a
    // single.
    static const std::string sql = albumKeys({.orderBy = "RANDOM()"});
    return albumKeysFor("randomAlbumKeys", sql, limit);
}

std::vector<QString> PickQueries::mostPlayedArtistNames(int limit) const
{
    // pc is already 0 for a song without metadata, so this sum needs no COALESCE.
    static const std::string sql = artistNames(
        {.join = withPlays, .measure = ", SUM(pc) AS total_pc", .having = "HAVING total_pc > 0", .orderBy = "total_pc DESC"});
    return artistNamesFor("mostPlayedArtistNames", sql, limit);
}

std::vector<QString> PickQueries::mostLikedArtistNames(int limit) const
{
    // The filter is applied inside the resolved step, so COUNT(*) counts liked songs only.
    static const std::string sql = artistNames({.join = likedOnly,
                                                .songFilter = " AND m.is_favorite = 1",
                                                .measure = ", COUNT(*) AS liked_count",
                                                .having = "HAVING liked_count > 0",
                                                .orderBy = "liked_count DESC"});
    return artistNamesFor("mostLikedArtistNames", sql, limit);
}

std::vector<QString> PickQueries::artistNamesBySongCount(int limit) const
{
    // The count does not use plays, but the resolved step reads m.play_count and fails without the
    // join. It has to be the left join, or songs without metadata would go uncounted.
    static const std::string sql = artistNames({.join = withPlays,
                                                .measure = ", COUNT(*) AS song_count",
                                                .having = "HAVING song_count > 1",
                                                .orderBy = "song_count DESC"});
    return artistNamesFor("artistNamesBySongCount", sql, limit);
}

std::vector<QString> PickQueries::randomArtistNames(int limit) const
{
    // The join is needed here only because the resolved step names m.
    static const std::string sql = artistNames({.join = withPlays, .orderBy = "RANDOM()"});
    return artistNamesFor("randomArtistNames", sql, limit);
}

std::vector<AlbumRow> PickQueries::mostPlayedAlbumRows(int limit) const
{
    return CatalogueQuery::read(access_, "mostPlayedAlbumRows",
                                [&](SQLite::Database& db) { return GroupedListing::albumRows(db, mostPlayedRows, {}, limit); });
}

std::vector<AlbumRow> PickQueries::recentlyPlayedAlbumRows(int limit) const
{
    return CatalogueQuery::read(access_, "recentlyPlayedAlbumRows", [&](SQLite::Database& db) {
        return GroupedListing::albumRows(db, recentlyPlayedRows, {}, limit);
    });
}

std::vector<ArtistRow> PickQueries::mostPlayedArtistRows(int limit) const
{
    return CatalogueQuery::read(access_, "mostPlayedArtistRows",
                                [&](SQLite::Database& db) { return GroupedListing::artistRows(db, mostPlayedRows, {}, limit); });
}

std::vector<ArtistRow> PickQueries::recentlyPlayedArtistRows(int limit) const
{
    return CatalogueQuery::read(access_, "recentlyPlayedArtistRows", [&](SQLite::Database& db) {
        return GroupedListing::artistRows(db, recentlyPlayedRows, {}, limit);
    });
}

} // namespace Tolva
