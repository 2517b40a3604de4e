/*
 * Answers read-only questions about the songs table: by tags, album or artist, by search text and
 * by identifier. Lookups with optional criteria collect their SQL and its values together in a
 * Conditions object, so that the parameters are bound in the order their conditions were added.
 * Lookups for lists of identifiers run one statement per batch and join the results. Each public
 * lookup does its database work inside a single read.
 */
#include "TolvaKernel/LibraryDatabase/SongLookupQueries.h"

#include "TolvaKernel/LibraryDatabase/CatalogueQuery.h"
#include "TolvaKernel/LibraryDatabase/GroupedListing.h"
#include "TolvaKernel/LibraryDatabase/GroupingSQL.h"
#include "TolvaKernel/LibraryDatabase/ListIndexSQL.h"
#include "TolvaKernel/LibraryDatabase/UnicodeSQLFunctions.h"

#include "TolvaModel/Library/EntityStrings.h"

#include <QSet>

#include <algorithm>
#include <variant>

namespace Tolva {

namespace {

// The conditions of one pass of findSongs.
struct FindPass {
    // Each text is an SQL condition with ? for the value sought.
    const char* title;
    const char* artist;
    // How many ? the `artist` condition holds; all of them take the same name. It must change
    // together with that text.
    int artistBindings;
    const char* albumTitle;
};

// NOCASE folds ASCII letters only, so "BJÖRK" and "björk" differ in this pass. The plain artist
// counts only where the album artist is NULL.
constexpr FindPass strictPass = {
    TOLVA_TITLE_EQUALS_NOCASE,
    "(album_artist_name = ? COLLATE NOCASE OR (album_artist_name IS NULL AND artist_name = ? COLLATE NOCASE))",
    2,
    "album_title = ? COLLATE NOCASE",
};

// Both sides go through unicode_lower, which also matches letters beyond ASCII that differ in
// case. COALESCE makes the same choice of artist as the strict pass, with a single parameter.
constexpr FindPass relaxedPass = {
    "unicode_lower(title) = unicode_lower(?)",
    "unicode_lower(COALESCE(album_artist_name, artist_name)) = unicode_lower(?)",
    1,
    "unicode_lower(album_title) = unicode_lower(?)",
};

using Argument = std::variant<QString, qint64>;

// A WHERE clause assembled from optional parts, with the values of its parameters in order.
class Conditions {
public:
    // `bindings` must equal the number of ? in `condition`, or every later value lands on the
    // wrong parameter. Conditions are joined with AND and get no brackets of their own, so one
    // that contains OR has to bring them, as the strict artist condition does.
    void add(const char* condition, const Argument& value, int bindings = 1)
    {
        sql_ += (sql_.empty() ? "" : " AND ") + std::string(condition);
        for (int count = 0; count < bindings; ++count)
            values_.push_back(value);
    }

    const std::string& sql() const { return sql_; }

    // Numbering starts at 1, so the statement may hold no parameter ahead of this clause. The
    // visit picks the bind overload for text or integer.
    void bindTo(SQLite::Statement& statement) const
    {
        int index = 1;
        for (const Argument& value : values_)
            std::visit([&](const auto& v) { RowCoding::bind(statement, index++, v); }, value);
    }

private:
    std::string sql_;
    std::vector<Argument> values_;
};

// Needs at least one condition, as an empty one would leave WHERE without an expression. `ending`
// is appended as it is and must begin with a space.
std::vector<SongRecord> songsWhere(SQLite::Database& db, const Conditions& conditions, const char* ending = "")
{
    SQLite::Statement statement(db, "SELECT * FROM songs WHERE " + conditions.sql() + ending);
    conditions.bindTo(statement);
    return SongRecord::decodeAll(db, statement);
}

// A criterion that is absent adds nothing, while one that is present but empty is compared as an
// empty text. With title and artist given, the strict pass binds title, artist, artist and the
// relaxed pass title, artist.
Conditions findConditions(const FindPass& pass, const std::optional<QString>& title,
                          const std::optional<QString>& artist, const std::optional<QString>& albumTitle,
                          std::optional<qint64> trackNumber)
{
    Conditions conditions;
    if (title)
        conditions.add(pass.title, *title);
    if (artist)
        conditions.add(pass.artist, *artist, pass.artistBindings);
    if (albumTitle)
        conditions.add(pass.albumTitle, *albumTitle);
    if (trackNumber)
        conditions.add("album_track_number = ?", *trackNumber);
    return conditions;
}

// The text as a LIKE pattern that matches it literally (with ESCAPE '\').
QString likeLiteral(QString text)
{
    // The backslash goes first: done later, it would double the backslashes that escape % and _.
    // The text 50%_a becomes 50\%\_a.
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('%'), QLatin1String("\\%"));
    text.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return text;
}

// Lowercases before escaping, to compare with a column passed through unicode_lower. "Live" gives
// %live%, which matches anywhere in the text.
QString containing(const QString& text)
{
    return QLatin1Char('%') + likeLiteral(UnicodeSQLFunctions::lowercased(text)) + QLatin1Char('%');
}

// Keeps NULL apart from an empty text: the first becomes nullopt, the second an empty string.
std::optional<QString> tagColumn(const SQLite::Statement& row, int index)
{
    const SQLite::Column column = row.getColumn(index);
    if (column.isNull())
        return std::nullopt;
    // SQLite would convert a number or blob to text on request; the type is checked first so that
    // such a value fails the read instead.
    if (!column.isText())
        throw LibraryDatabaseError(LibraryDatabaseErrorCode::decodingFailed, QStringLiteral("songFingerprints"),
                                   QStringLiteral("column %1 does not hold text").arg(QString::fromUtf8(column.getName())));
    return QString::fromUtf8(column.getText(), column.getBytes());
}

} // namespace

std::optional<SongRecord> SongLookupQueries::findSongs(const std::optional<QString>& title,
                                                       const std::optional<QString>& artist,
                                                       const std::optional<QString>& albumTitle,
                                                       std::optional<qint64> trackNumber) const
{
    // Without criteria there would be no condition to put after WHERE.
    if (!title && !artist && !albumTitle && !trackNumber)
        return std::nullopt;
    return CatalogueQuery::read(access_, "findSongs", [&](SQLite::Database& db) -> std::optional<SongRecord> {
        // The relaxed pass runs only when the strict one finds nothing, so a song that matches
        // strictly wins over one that matches only by unicode_lower.
        for (const FindPass* pass : {&strictPass, &relaxedPass}) {
            // There is no ORDER BY, so which of several matching songs comes back is left to
            // SQLite.
            auto found = songsWhere(db, findConditions(*pass, title, artist, albumTitle, trackNumber), " LIMIT 1");
            if (!found.empty())
                return std::move(found.front());
        }
        return std::nullopt;
    });
}

// Both arguments must already be lowercased, because only the column side is folded here. A
// compilation song is filed under the various-artists name whatever its own album artist says, and
// a missing album artist counts as an empty text.
std::vector<SongRecord> SongLookupQueries::songsInAlbumKey(const QString& lowercasedTitle,
                                                           const QString& lowercasedArtist) const
{
    return CatalogueQuery::read(access_, "songsInAlbumKey", [&](SQLite::Database& db) {
        // The values follow the order of the ? marks: title, the name that stands in for
        // compilations, then the artist.
        return CatalogueQuery::songRecords(db, R"sql(SELECT * FROM songs
WHERE unicode_lower(album_title) = ?
  AND unicode_lower(CASE WHEN is_part_of_compilation THEN ? ELSE COALESCE(album_artist_name, '') END) = ?
ORDER BY disc_number, album_track_number, id)sql",
                                           lowercasedTitle, EntityStrings::variousArtists(), lowercasedArtist);
    });
}

std::vector<SongRecord> SongLookupQueries::songsByResolvedArtist(const QString& artistName) const
{
    // Built once, on the first call. The empty prefix suits a query that names the table without
    // an alias.
    static const std::string sql = "SELECT * FROM songs WHERE " + GroupingSQL::resolvedArtist("") +
                                   " = ?\nORDER BY album_title, disc_number, album_track_number, id";
    return CatalogueQuery::read(access_, "songsByResolvedArtist", [&](SQLite::Database& db) {
        return CatalogueQuery::songRecords(db, sql, artistName);
    });
}

std::vector<AlbumRow> SongLookupQueries::albumRowsForArtist(const QString& artistName) const
{
    // Starts with AND because it extends a condition of the listing's own query, where the songs
    // table goes by the alias s. The artist name is the first argument and so fills ?1.
    static const std::string filter = " AND " + GroupingSQL::listedAlbumArtist("s.") + " = ?1";
    return CatalogueQuery::read(access_, "albumRowsForArtist", [&](SQLite::Database& db) {
        return GroupedListing::albumRows(db, {.songFilter = filter, .order = GroupedListing::Order::releaseYearThenTitle},
                                         {artistName});
    });
}

// Artists outside valid_artists have no entry in the result. Compilation songs and songs with an
// empty album title count as songs but not as albums: their title becomes NULL, which
// COUNT(DISTINCT) skips. An artist with songs on "Blue" and "BLUE", one without an album title and
// one on a compilation has 4 songs and 1 album.
QHash<QString, SongLookupQueries::ArtistCounts> SongLookupQueries::artistSongAndAlbumCounts() const
{
    static const std::string sql = "WITH " + std::string(GroupingSQL::validArtists) + R"sql(,
resolved AS (
    SELECT )sql" + GroupingSQL::resolvedArtist("") + R"sql( AS resolved_artist, is_part_of_compilation, album_title
    FROM songs
)
SELECT resolved_artist,
       COUNT(*) AS song_count,
       COUNT(DISTINCT CASE WHEN is_part_of_compilation OR album_title = '' THEN NULL
                           ELSE unicode_lower(album_title) END) AS album_count
FROM resolved
WHERE resolved_artist IN (SELECT name FROM valid_artists)
GROUP BY resolved_artist)sql";
    return CatalogueQuery::read(access_, "artistSongAndAlbumCounts", [](SQLite::Database& db) {
        SQLite::Statement statement(db, sql);
        const RowCoding::ColumnIndex columns(statement);
        // Column positions are looked up by name once, before the loop, rather than for each row.
        const int artist = columns["resolved_artist"];
        const int songCount = columns["song_count"];
        const int albumCount = columns["album_count"];
        QHash<QString, ArtistCounts> counts;
        while (statement.executeStep()) {
            counts.insert(RowCoding::requiredText(statement, artist, "resolved_artist"),
                          {RowCoding::requiredInteger(statement, songCount, "song_count"),
                           RowCoding::requiredInteger(statement, albumCount, "album_count")});
        }
        return counts;
    });
}

// Calls `fingerprint` inside the read, once per song, with title, album title, album artist and
// artist in that order. Songs with equal fingerprints leave one entry, so the size of the set is
// not a count of songs.
QSet<QString> SongLookupQueries::songFingerprints(const Fingerprint& fingerprint) const
{
    return CatalogueQuery::read(access_, "songFingerprints", [&](SQLite::Database& db) {
        SQLite::Statement statement(db, "SELECT title, album_title, album_artist_name, artist_name FROM songs");
        QSet<QString> fingerprints;
        while (statement.executeStep()) {
            fingerprints.insert(fingerprint(tagColumn(statement, 0), tagColumn(statement, 1),
                                            tagColumn(statement, 2), tagColumn(statement, 3)));
        }
        return fingerprints;
    });
}

namespace {

// Builds the filter both album searches share. `mode` affects only the query text; the album and
// artist filters match anywhere in their columns in either mode.
Conditions searchConditions(const QString& query, SongLookupQueries::SearchMatchMode mode,
                            const std::optional<QString>& albumTitle, const std::optional<QString>& artistName)
{
    // The query is folded first, then escaped, and the wildcards come last so that they stay
    // active. A folded text 50% gives 50\%% for a match at the start and %50\%% for a substring.
    // An empty query leaves only wildcards and so matches every song whose searchable_string is
    // not NULL.
    const QString folded = likeLiteral(UnicodeSQLFunctions::searchable(query)) + QLatin1Char('%');
    Conditions conditions;
    // One pass over the rows: a short text matches a large share of the library, whose rows a pass over
    // the index of searchable_string would then look up one by one, several times slower.
    conditions.add(R"sql(searchable_string LIKE ? ESCAPE '\')sql",
                   mode == SongLookupQueries::SearchMatchMode::substring ? QLatin1Char('%') + folded : folded);
    // An empty filter text is treated like an absent one, unlike in findSongs.
    if (albumTitle && !albumTitle->isEmpty())
        conditions.add(R"sql(unicode_lower(COALESCE(album_title, '')) LIKE ? ESCAPE '\')sql", containing(*albumTitle));
    // The final '' turns a song without any artist into an empty text, so the comparison gives
    // false rather than NULL.
    if (artistName && !artistName->isEmpty())
        conditions.add(R"sql(unicode_lower(COALESCE(album_artist_name, artist_name, '')) LIKE ? ESCAPE '\')sql",
                       containing(*artistName));
    return conditions;
}

} // namespace

// Returns whole records in whatever order SQLite visits the rows; a caller that needs an order has
// to sort.
std::vector<SongRecord> SongLookupQueries::songsMatchingAlbum(const QString& query, SearchMatchMode mode,
                                                              const std::optional<QString>& albumTitle,
                                                              const std::optional<QString>& artistName) const
{
    const Conditions conditions = searchConditions(query, mode, albumTitle, artistName);
    return CatalogueQuery::read(access_, "songsMatchingAlbum",
                                [&](SQLite::Database& db) { return songsWhere(db, conditions); });
}

// Uses the same conditions as songsMatchingAlbum and so selects the same songs, but reads only
// their identifiers and decodes no records.
std::vector<QString> SongLookupQueries::songIdsMatchingAlbum(const QString& query, SearchMatchMode mode,
                                                             const std::optional<QString>& albumTitle,
                                                             const std::optional<QString>& artistName) const
{
    const Conditions conditions = searchConditions(query, mode, albumTitle, artistName);
    return CatalogueQuery::read(access_, "songIdsMatchingAlbum", [&](SQLite::Database& db) {
        SQLite::Statement statement(db, "SELECT id FROM songs WHERE " + conditions.sql());
        conditions.bindTo(statement);
        std::vector<QString> identifiers;
        while (statement.executeStep())
            identifiers.push_back(RowCoding::requiredText(statement, 0, "id"));
        return identifiers;
    });
}

std::vector<QString> SongLookupQueries::allSongIDs() const
{
    return access_.read("allSongIDs", [](SQLite::Database& db) {
        SQLite::Statement statement(db, "SELECT id FROM songs ORDER BY id");
        return RowCoding::textColumn(statement);
    });
}

// The answer is sorted by code units and free of duplicates; it does not follow the order of
// `ids`.
std::vector<QString> SongLookupQueries::existingSongIDs(const std::vector<QString>& ids) const
{
    if (ids.empty())
        return {};
    return access_.read("existingSongIDs", [&](SQLite::Database& db) {
        std::vector<QString> existing;
        DatabaseAccess::forEachIdBatch(ids, [&](std::span<const QString> batch, const std::string& placeholders) {
            SQLite::Statement statement(db, "SELECT id FROM songs WHERE id IN (" + placeholders + ")");
            DatabaseAccess::bindTexts(statement, batch);
            for (QString& id : RowCoding::textColumn(statement))
                existing.push_back(std::move(id));
        });
        // A name asked for in two batches is found twice.
        std::sort(existing.begin(), existing.end());
        // std::unique drops only equal neighbours, so it depends on the sort just before.
        existing.erase(std::unique(existing.begin(), existing.end()), existing.end());
        return existing;
    });
}

// False is certain. True can also mean that no upper bound could be made from the prefix, in which
// case the database is not asked.
bool SongLookupQueries::hasSongIDStartingWith(const QByteArray& prefix) const
{
    // The identifiers from the prefix up to (not including) the prefix with its last character raised.
    QByteArray past = prefix;
    // Only a last byte below 0x7f can be raised and still be an ASCII character; a higher one
    // belongs to a multi-byte UTF-8 character.
    if (past.isEmpty() || static_cast<unsigned char>(past.back()) >= 0x7f)
        return true;
    // For the prefix "abc" the bound is "abd": "abc" and "abcz" lie in the range, "abd" does not.
    past.back() = static_cast<char>(past.back() + 1);
    return access_.read("hasSongIDStartingWith", [&](SQLite::Database& db) {
        SQLite::Statement statement(db, "SELECT EXISTS(SELECT 1 FROM songs WHERE id >= ? AND id < ?)");
        // Bound as text, not as a blob: SQLite sorts every blob after every text, so a blob bound
        // would not compare with the identifiers as meant.
        statement.bind(1, prefix.toStdString());
        statement.bind(2, past.toStdString());
        return statement.executeStep() && statement.getColumn(0).getInt() == 1;
    });
}

bool SongLookupQueries::songExists(const QString& id) const
{
    return access_.read("songExists", [&](SQLite::Database& db) {
        SQLite::Statement statement(db, "SELECT EXISTS(SELECT 1 FROM songs WHERE id = ?)");
        RowCoding::bind(statement, 1, id);
        // EXISTS gives one row holding 0 or 1, so the answer is in the value and not in whether a
        // row came.
        return statement.executeStep() && !statement.isColumnNull(0) && statement.getColumn(0).getInt() == 1;
    });
}

std::optional<SongRecord> SongLookupQueries::songRecord(const QString& id) const
{
    return access_.read("songRecord", [&](SQLite::Database& db) -> std::optional<SongRecord> {
        SQLite::Statement statement(db, "SELECT * FROM songs WHERE id = ? LIMIT 1");
        RowCoding::bind(statement, 1, id);
        // The statement must stand on a row before decode reads it; no row means the song is not
        // stored.
        if (!statement.executeStep())
            return std::nullopt;
        return SongRecord::decode(db, statement);
    });
}

// Identifiers that are not stored are left out, and the records do not follow the order of `ids`.
// One repeated within a batch yields one record, one repeated across batches yields several.
std::vector<SongRecord> SongLookupQueries::songRecords(const std::vector<QString>& ids) const
{
    if (ids.empty())
        return {};
    return access_.read("songRecords", [&](SQLite::Database& db) {
        std::vector<SongRecord> records;
        DatabaseAccess::forEachIdBatch(ids, [&](std::span<const QString> batch, const std::string& placeholders) {
            SQLite::Statement statement(db, "SELECT * FROM songs WHERE id IN (" + placeholders + ")");
            DatabaseAccess::bindTexts(statement, batch);
            for (SongRecord& record : SongRecord::decodeAll(db, statement))
                records.push_back(std::move(record));
        });
        return records;
    });
}

// Removes repeats before the batches are formed, so each stored song comes back once however often
// it was asked for.
std::vector<SongRecord> SongLookupQueries::songRecordsMatchingIDs(const std::vector<QString>& ids) const
{
    std::vector<QString> distinct;
    QSet<QString> seen;
    for (const QString& id : ids) {
        if (!seen.contains(id)) {
            seen.insert(id);
            distinct.push_back(id);
        }
    }
    return songRecords(distinct);
}

} // namespace Tolva
