/*
 * Answers album and artist searches from stored rows, and regroups the songs behind rows that have
 * gone stale. A search first checks the noted changes and the various-artists text, and gives none
 * when the rows can't answer, so that its caller can group the songs instead. Refreshing has two
 * steps: Refresh::read takes the highest change number and groups the noted songs in memory, then
 * storeSlice writes the result and, with its last slice, drops the notes up to that number. Notes
 * made between the two steps have higher numbers and so survive.
 */
#include "TolvaKernel/LibraryDatabase/StoredGroupRows.h"

#include "TolvaKernel/LibraryDatabase/AlbumArtistGrouping.h"
#include "TolvaKernel/LibraryDatabase/GroupedListing.h"
#include "TolvaKernel/LibraryDatabase/GroupingSQL.h"
#include "TolvaKernel/LibraryDatabase/RowCoding.h"
#include "TolvaKernel/LibraryDatabase/UnicodeSQLFunctions.h"

#include "TolvaModel/Library/EntityStrings.h"
#include "TolvaModel/Library/SearchFolding.h"

#include <SQLiteCpp/Statement.h>

#include <QSet>

#include <algorithm>
#include <functional>
#include <string>

namespace Tolva::StoredGroupRows {

namespace {

// These values also stand as literals in notedAlbumSongs and notedArtistSongs (kind = 0 and kind =
// 1), so a change here must be made there too.
constexpr int albumKind = 0;
constexpr int artistKind = 1;

const char* const representativeColumns =
    "representative_song_id, representative_asset_url, representative_filename, representative_is_system_library_item";

// EXISTS gives exactly one row, 0 or 1, so the step's result needs no check.
bool noted(SQLite::Database& db, int kind)
{
    SQLite::Statement statement(db, "SELECT EXISTS (SELECT 1 FROM stored_group_changes WHERE kind = ?)");
    statement.bind(1, kind);
    statement.executeStep();
    return statement.getColumn(0).getInt() != 0;
}

// None when no text has been stored yet. An empty optional equals no text, so rows that were never
// refreshed count as not answering, and the next refresh is a whole one.
std::optional<QString> notedVariousArtists(SQLite::Database& db)
{
    SQLite::Statement statement(db, "SELECT various_artists FROM stored_group_language");
    if (!statement.executeStep())
        return std::nullopt;
    return RowCoding::optionalText(statement, 0);
}

// Whether the rows of this kind answer for the songs as they are.
bool answers(SQLite::Database& db, int kind)
{
    return !noted(db, kind) && notedVariousArtists(db) == EntityStrings::variousArtists();
}

// Whether the album rows of this lower-cased title answer for the songs as they are: every write of a
// song notes the titles it touched, old and new, until a refresh has stored their rows again.
bool answersForTitle(SQLite::Database& db, const QString& loweredTitle)
{
    SQLite::Statement statement(db, "SELECT EXISTS (SELECT 1 FROM stored_group_changes WHERE kind = ? AND name = ?)");
    statement.bind(1, albumKind);
    RowCoding::bind(statement, 2, loweredTitle);
    statement.executeStep();
    return statement.getColumn(0).getInt() == 0 && notedVariousArtists(db) == EntityStrings::variousArtists();
}

// How the stored rows of one listing are read: its columns as the grouped rows name them, and its order.
struct Listing {
    std::string select;
    const char* order;
};

// The text runs on through the FROM clause, so a caller puts SELECT, and any further columns, in
// front and can append a WHERE or ORDER BY directly.
const std::string& albumColumns()
{
    static const std::string columns =
        std::string("title, album_key, is_compilation, album_artist_name, track_count, release_year, ") +
        representativeColumns + " FROM stored_albums";
    return columns;
}

// The album key settles the order of albums whose titles are equal without regard to case.
const char* const albumOrder = " ORDER BY title COLLATE NOCASE, album_key";

const Listing& albumListing()
{
    static const Listing listing{"SELECT " + albumColumns(), albumOrder};
    return listing;
}

// Every row with its fold first.
const Listing& foldedAlbumListing()
{
    static const Listing listing{"SELECT folded, " + albumColumns(), albumOrder};
    return listing;
}

// The second, case-sensitive comparison gives "Abba" and "ABBA" a fixed order, since NOCASE treats
// them as equal.
const char* const artistOrder = " ORDER BY name COLLATE NOCASE, name";

const Listing& artistListing()
{
    static const Listing listing{std::string("SELECT name AS album_artist_name, track_count, album_count, ") +
                                     representativeColumns + " FROM stored_artists",
                                 artistOrder};
    return listing;
}

// A search needs only the artists' names: their objects read the rest when asked.
const Listing& artistNameListing()
{
    static const Listing listing{"SELECT name FROM stored_artists", artistOrder};
    return listing;
}

const Listing& foldedArtistNameListing()
{
    static const Listing listing{"SELECT name, folded FROM stored_artists", artistOrder};
    return listing;
}

// instr looks for the text literally, so "%" and "_" in a search are ordinary characters, which
// they would not be with LIKE.
const char* const foldedContains = " WHERE instr(folded, ?1) > 0";

// The filter has to go between the FROM that ends the select and the ORDER BY.
std::string statementOf(const Listing& listing, bool searched)
{
    return listing.select + (searched ? foldedContains : "") + listing.order;
}

// The stored rows of one listing, in its order, as `decode` reads them: every one, or with `folded`,
// those whose fold contains it.
template <class Decode>
auto readListing(SQLite::Database& db, const Listing& listing, const std::optional<QString>& folded, Decode decode)
{
    // The same optional decides both whether the statement has a ?1 and whether one is bound, so
    // the two cannot disagree.
    SQLite::Statement statement(db, statementOf(listing, folded.has_value()));
    if (folded)
        RowCoding::bind(statement, 1, *folded);
    return decode(statement);
}

// Column positions are looked up by name once, before the first step, so the listing that puts the
// fold in front can share this reader. Each album is handed over while the statement still stands
// on its row, which lets the callback read further columns of that row.
template <class EachAlbum>
void forEachStoredAlbum(SQLite::Statement& statement, EachAlbum eachAlbum)
{
    const AlbumRow::Columns columns(statement);
    const RepresentativeSong::Reader representatives(statement);
    const int key = RowCoding::ColumnIndex(statement)["album_key"];
    while (statement.executeStep()) {
        StoredAlbum album{columns.read(statement), RowCoding::requiredText(statement, key, "album_key"),
                          representatives.location(statement)};
        album.row.representativeSongID = representatives.id(statement);
        eachAlbum(std::move(album));
    }
}

std::vector<StoredAlbum> decodeStoredAlbums(SQLite::Statement& statement)
{
    std::vector<StoredAlbum> albums;
    forEachStoredAlbum(statement, [&](StoredAlbum album) { albums.push_back(std::move(album)); });
    return albums;
}

std::vector<QString> decodeNames(SQLite::Statement& statement)
{
    std::vector<QString> names;
    while (statement.executeStep())
        names.push_back(RowCoding::requiredText(statement, 0, "name"));
    return names;
}

// The limit keeps the names to the changes this refresh covers. DISTINCT matters because a group
// touched by many writes may be noted many times.
std::vector<QString> notedNames(SQLite::Database& db, int kind, std::int64_t upTo)
{
    SQLite::Statement statement(db, "SELECT DISTINCT name FROM stored_group_changes WHERE kind = ? AND seq <= ?");
    statement.bind(1, kind);
    statement.bind(2, static_cast<int64_t>(upTo));
    return decodeNames(statement);
}

// The songs of the noted groups up to `?1`, each found by its own value as stored: a title or name that
// is bytes, UTF-8 or not, is noted as the groupings read it, as text. An album's songs may spell its
// title differently, and each is read to group it; they are found through the listing index.
const char* const notedAlbumSongs =
    " AND s.album_title IN (SELECT album_title FROM songs WHERE album_title IS NOT NULL AND "
    "unicode_lower(CAST(album_title AS TEXT)) IN (SELECT name FROM stored_group_changes WHERE kind = 0 AND seq <= ?1))";

// Compares the resolved artist, worked out for each song by the same GroupingSQL expression, with
// the noted names. Both sides are cast so that bytes and text of the same content match.
std::string notedArtistSongs()
{
    return " AND CAST(" + GroupingSQL::resolvedArtist("s.") +
           " AS TEXT) IN (SELECT CAST(name AS TEXT) FROM stored_group_changes WHERE kind = 1 AND seq <= ?1)";
}

// Passing the names as one JSON array needs a single bound value however many there are, so the
// statement stays the same and no limit on bound values is met.
std::string inNames(const char* column)
{
    return std::string(" WHERE ") + column + " IN (SELECT value FROM json_each(?1))";
}

} // namespace

// Built by the same statementOf call that albumsContaining reaches through readListing, so this is
// the very text that search runs.
const std::string& albumSearchStatement()
{
    static const std::string statement = statementOf(albumListing(), true);
    return statement;
}

const std::string& artistSearchStatement()
{
    static const std::string statement = statementOf(artistNameListing(), true);
    return statement;
}

// Works on a copy: the stored album keeps its row without the URL, and the URL is worked out again
// at each call.
AlbumRow StoredAlbum::resolved() const
{
    AlbumRow resolved = row;
    resolved.representativeAssetURL = representative.url();
    return resolved;
}

std::optional<std::vector<StoredAlbum>> albumsContaining(SQLite::Database& db, const QString& folded)
{
    // An empty fold also gives none, which means "not answered"; an empty list means that the rows
    // answered and nothing matched.
    if (folded.isEmpty() || !answers(db, albumKind))
        return std::nullopt;
    return readListing(db, albumListing(), folded, decodeStoredAlbums);
}

std::optional<std::vector<StoredAlbum>> albumsOfKey(SQLite::Database& db, const QString& loweredTitle,
                                                    const QString& key)
{
    // Only changes to this one title matter here, so a lookup can still be answered while other
    // albums wait for a refresh, when albumsContaining could not.
    if (!answersForTitle(db, loweredTitle))
        return std::nullopt;
    static const std::string statement = "SELECT " + albumColumns() + " WHERE lowered_title = ?1 AND album_key = ?2";
    SQLite::Statement albums(db, statement);
    RowCoding::bind(albums, 1, loweredTitle);
    RowCoding::bind(albums, 2, key);
    return decodeStoredAlbums(albums);
}

std::optional<std::vector<QString>> artistNamesContaining(SQLite::Database& db, const QString& folded)
{
    if (folded.isEmpty() || !answers(db, artistKind))
        return std::nullopt;
    return readListing(db, artistNameListing(), folded, decodeNames);
}

bool readAnsweringRows(SQLite::Database& db, std::size_t sliceRows, const std::function<void(const Answering&)>& take)
{
    if (!answers(db, albumKind) || !answers(db, artistKind))
        return false;
    // A size of 0 would never equal the count after a push, and every album would gather in one
    // slice. With a size of 2, five albums and three artists arrive as slices of 2, 2, 1 and then
    // 2, 1.
    sliceRows = std::max<std::size_t>(sliceRows, 1);
    Answering slice;
    const auto handOver = [&] {
        take(slice);
        // Starting over with an empty slice is what makes the size checks count afresh and keeps
        // album rows out of the artists' slices.
        slice = Answering();
    };
    readListing(db, foldedAlbumListing(), std::nullopt, [&](SQLite::Statement& statement) {
        forEachStoredAlbum(statement, [&](StoredAlbum album) {
            slice.albums.push_back(std::move(album));
            // Column 0 is the fold, which foldedAlbumListing selects first; the statement has not
            // yet moved on from this album's row.
            slice.albumFolds.push_back(RowCoding::requiredText(statement, 0, "folded"));
            if (slice.albums.size() == sliceRows)
                handOver();
        });
    });
    // The albums' last slice goes alone: a slice holds rows of one kind.
    if (!slice.albums.empty())
        handOver();
    readListing(db, foldedArtistNameListing(), std::nullopt, [&](SQLite::Statement& statement) {
        while (statement.executeStep()) {
            slice.artistNames.push_back(RowCoding::requiredText(statement, 0, "name"));
            slice.artistFolds.push_back(RowCoding::requiredText(statement, 1, "folded"));
            if (slice.artistNames.size() == sliceRows)
                handOver();
        }
    });
    // Hands over the remainder only if there is one, so `take` is never called with an empty
    // slice.
    if (!slice.artistNames.empty())
        handOver();
    return true;
}

std::vector<AlbumRow> allAlbums(SQLite::Database& db)
{
    return readListing(db, albumListing(), std::nullopt, &AlbumRow::decodeAll);
}

std::vector<ArtistRow> allArtists(SQLite::Database& db)
{
    return readListing(db, artistListing(), std::nullopt, &ArtistRow::decodeAll);
}

// A changed various-artists text counts as a change even with no note, because it leaves the
// stored rows unanswered just the same.
bool hasChanges(SQLite::Database& db)
{
    return db.execAndGet("SELECT EXISTS (SELECT 1 FROM stored_group_changes)").getInt() != 0 ||
           notedVariousArtists(db) != EntityStrings::variousArtists();
}

// Reads the raw columns of each row's representative song through one statement that is reused for
// every row. The result keeps the order and number of the rows; a row without a representative, or
// whose song is not found, gets empty columns.
template <class Row>
Refresh::Stored<Row> Refresh::withRepresentatives(SQLite::Database& db, std::vector<Row> rows)
{
    SQLite::Statement song(db, "SELECT asset_url, filename, is_system_library_item FROM songs WHERE id = ?");
    Stored<Row> stored;
    stored.reserve(rows.size());
    for (Row& row : rows) {
        Representative representative;
        if (row.representativeSongID) {
            // SQLite refuses to bind to a statement that has been stepped and not reset, so the
            // reset comes before the bind.
            song.reset();
            RowCoding::bind(song, 1, *row.representativeSongID);
            if (song.executeStep()) {
                representative.assetURL = RowCoding::optionalText(song, 0);
                representative.filename = RowCoding::optionalText(song, 1);
                representative.systemLibraryItem = RowCoding::optionalInteger(song, 2) == 1;
            }
        }
        stored.emplace_back(std::move(row), std::move(representative));
    }
    return stored;
}

Refresh Refresh::read(SQLite::Database& db)
{
    Refresh refresh;
    // The highest number is taken first and then bounds both the names and the songs read below,
    // so they all cover the same changes; 0 when nothing is noted.
    refresh.lastChange_ = db.execAndGet("SELECT COALESCE(MAX(seq), 0) FROM stored_group_changes").getInt64();
    refresh.whole_ = notedVariousArtists(db) != EntityStrings::variousArtists();
    // No names are collected in this case, since storeSlice will empty both tables rather than
    // delete by name.
    if (refresh.whole_) {
        refresh.albums_ = withRepresentatives(db, GroupedListing::albumRows(db, {.order = GroupedListing::Order::title}));
        refresh.artists_ = withRepresentatives(db, GroupedListing::artistRows(db, {.order = GroupedListing::Order::name}));
        return refresh;
    }
    refresh.albumKeys_ = notedNames(db, albumKind, refresh.lastChange_);
    refresh.artistNames_ = notedNames(db, artistKind, refresh.lastChange_);
    const std::vector<QString> upTo = {QString::number(refresh.lastChange_)};
    // A noted title may have no songs left. It then stays in albumKeys_ with no row in albums_,
    // and storing deletes its old rows and adds nothing, which is how a vanished album leaves the
    // listing.
    if (!refresh.albumKeys_.empty())
        refresh.albums_ = withRepresentatives(
            db, GroupedListing::albumRows(db, {.songFilter = notedAlbumSongs, .order = GroupedListing::Order::title}, upTo));
    if (!refresh.artistNames_.empty())
        refresh.artists_ = withRepresentatives(
            db, GroupedListing::artistRows(db, {.songFilter = notedArtistSongs(), .order = GroupedListing::Order::name,
                                                .keepsWholeArtists = true},
                                           upTo));
    return refresh;
}

namespace {

// Fills four parameters in a row from `first`, in the order of representativeColumns; the two must
// stay in step.
void bindRepresentative(SQLite::Statement& insert, int first, const std::optional<QString>& id,
                        const std::optional<QString>& assetURL, const std::optional<QString>& filename,
                        bool systemLibraryItem)
{
    RowCoding::bind(insert, first, id);
    RowCoding::bind(insert, first + 1, assetURL);
    RowCoding::bind(insert, first + 2, filename);
    RowCoding::bind(insert, first + 3, systemLibraryItem);
}

} // namespace

// Treats the albums followed by the artists as one run of rowCount() positions, and writes those
// from `from` up to `end`. Slices must start at 0 and go on from each answer, since the old rows
// are deleted only at 0 and the notes only at the end.
std::optional<std::size_t> Refresh::storeSlice(SQLite::Database& db, std::size_t from, std::size_t count) const
{
    if (from == 0) {
        if (whole_) {
            db.exec("DELETE FROM stored_albums; DELETE FROM stored_artists;");
        } else {
            SQLite::Statement albums(db, "DELETE FROM stored_albums" + inNames("lowered_title"));
            RowCoding::bind(albums, 1, AlbumArtistGrouping::namesAsJsonArray(albumKeys_));
            albums.exec();
            SQLite::Statement artists(db, "DELETE FROM stored_artists" + inNames("name"));
            RowCoding::bind(artists, 1, AlbumArtistGrouping::namesAsJsonArray(artistNames_));
            artists.exec();
        }
    }
    const std::size_t total = rowCount();
    // Compares with what is left instead of adding first, because `store` passes the largest
    // size_t, to which nothing can be added without wrapping. Of 10 rows, from 6 with a count of 3
    // leaves 4, so the end is 9; from 9 only 1 is left, so the end is 10.
    const std::size_t end = count >= total - std::min(from, total) ? total : from + count;
    const std::size_t albumEnd = std::min(end, albums_.size());
    if (from < albumEnd) {
        SQLite::Statement album(db, std::string("INSERT INTO stored_albums (lowered_title, title, album_key, folded, "
                                                "is_compilation, album_artist_name, track_count, release_year, ") +
                                        representativeColumns + ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (std::size_t index = from; index < albumEnd; ++index) {
            const auto& [row, representative] = albums_[index];
            album.reset();
            // Lower-cased just as the noted titles are, since the delete above and albumsOfKey
            // find rows by this column.
            RowCoding::bind(album, 1, UnicodeSQLFunctions::lowercased(row.title));
            RowCoding::bind(album, 2, row.title);
            RowCoding::bind(album, 3, row.key());
            // The search compares folds, so this must come from the same folding as the text
            // looked for.
            RowCoding::bind(album, 4, foldedForSearch(row.title));
            RowCoding::bind(album, 5, row.isCompilation);
            // A compilation's artist is the various-artists text of the language read in.
            RowCoding::bind(album, 6, row.isCompilation ? std::nullopt : std::optional<QString>(row.albumArtistName));
            RowCoding::bind(album, 7, row.trackCount);
            RowCoding::bind(album, 8, row.releaseYear);
            bindRepresentative(album, 9, row.representativeSongID, representative.assetURL, representative.filename,
                               representative.systemLibraryItem);
            album.exec();
        }
    }
    // Turns positions in the whole run into indexes of artists_. With 4 albums, a slice from 6 to
    // 9 gives artists 2 to 5, the end not included; a slice from 2 to 6 writes albums 2 and 3,
    // then artists 0 and 1. A slice that ends among the albums gives 0 and 0, so no artist is
    // written.
    const std::size_t artistFrom = std::max(from, albums_.size()) - albums_.size();
    const std::size_t artistEnd = end - albumEnd;
    if (artistFrom < artistEnd) {
        SQLite::Statement artist(db, std::string("INSERT INTO stored_artists (name, folded, track_count, album_count, ") +
                                         representativeColumns + ") VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        for (std::size_t index = artistFrom; index < artistEnd; ++index) {
            const auto& [row, representative] = artists_[index];
            artist.reset();
            RowCoding::bind(artist, 1, row.name);
            RowCoding::bind(artist, 2, foldedForSearch(row.name));
            RowCoding::bind(artist, 3, row.trackCount);
            RowCoding::bind(artist, 4, row.albumCount);
            bindRepresentative(artist, 5, row.representativeSongID, representative.assetURL, representative.filename,
                               representative.systemLibraryItem);
            artist.exec();
        }
    }
    // Returning here leaves the notes and the stored text untouched until every row is in.
    if (end < total)
        return end;
    // Only the notes that `read` saw are dropped; a song written since then keeps its group noted
    // for the next refresh.
    SQLite::Statement drop(db, "DELETE FROM stored_group_changes WHERE seq <= ?");
    drop.bind(1, static_cast<int64_t>(lastChange_));
    drop.exec();
    // The table is emptied before the insert so that it holds a single row, the one
    // notedVariousArtists reads.
    db.exec("DELETE FROM stored_group_language");
    SQLite::Statement language(db, "INSERT INTO stored_group_language (various_artists) VALUES (?)");
    RowCoding::bind(language, 1, EntityStrings::variousArtists());
    language.exec();
    return std::nullopt;
}

} // namespace Tolva::StoredGroupRows
