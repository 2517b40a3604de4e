#pragma once

#include "TolvaKernel/LibraryDatabase/AlbumRow.h"
#include "TolvaKernel/LibraryDatabase/ArtistRow.h"
#include "TolvaKernel/LibraryDatabase/SongMembers.h"

#include <SQLiteCpp/Database.h>

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace Tolva {

// Album and artist rows grouped from song rows. One statement reads the songs a listing considers
// (plain columns, no grouping); the album and artist rules, the counts and the choice of
// representative are applied here, in one pass over the rows. Grouping inside SQLite costs several
// times more for a whole library: every row goes through the sorter with its computed key, and the
// Unicode key function round-trips each text through UTF-16.
//
// Album rule: songs with an album title form one album when their album keys agree (lower-cased title
// and display artist, AlbumRow::key). Artist rule: a song belongs to its resolved artist when that is
// a valid artist (see GroupingSQL). Representatives: an album's first song by disc, track and
// identifier; an artist's first song by album title (none first), disc, track and identifier; both
// among all the songs the listing reads.
namespace GroupedListing {

enum class Measure {
    none,
    sum,     // the sum of an integer per song (play counts)
    maximum, // the largest text per song (last-played dates)
};

enum class Order {
    title,                 // the representative's album title under NOCASE
    releaseYearThenTitle,  // earliest year (none first), then title under NOCASE
    name,                  // the artist name under NOCASE
    measureDescending,     // the measure, largest first
};

struct Query {
    std::string join = {};       // after "FROM songs s", such as a join to user_metadata m
    std::string songFilter = {}; // conditions on songs, each " AND ..."; parameters ?1, ?2, ...
    // Whether a song counts towards its row (track and album counts, compilation flag, album artist,
    // year); rows without counted songs are left out.
    std::string counted = "1";
    std::string measureExpression = {}; // per song, for `measure`
    Measure measure = Measure::none;
    bool positiveMeasure = false;       // only rows whose summed measure is above 0
    Order order = Order::title;
    // Artists: the join and filter keep or leave out every song of a resolved artist together, so the
    // songs that make a read name a valid artist are read with it and no statement of every song is
    // needed to find them.
    bool keepsWholeArtists = false;
};

// Runs inside a read; `arguments` are bound to the parameters of `songFilter`. At most `limit` rows
// when given. Titles and names equal under NOCASE are ordered as ListingOrder orders them; other ties
// come in no defined order. With `members`, every song read is noted there under its album title (its
// resolved artist), in the same pass.
std::vector<AlbumRow> albumRows(SQLite::Database& db, const Query& query, const std::vector<QString>& arguments = {},
                                std::optional<int> limit = std::nullopt, SongMembers* members = nullptr);
std::vector<ArtistRow> artistRows(SQLite::Database& db, const Query& query, const std::vector<QString>& arguments = {},
                                  std::optional<int> limit = std::nullopt, SongMembers* members = nullptr);

} // namespace GroupedListing
} // namespace Tolva
