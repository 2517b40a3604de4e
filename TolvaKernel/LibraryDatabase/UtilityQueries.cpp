/*
 * Answers the library's counts, totals and utility song lists with SQL run through
 * CatalogueQuery::read under an operation name. Figures over the songs table alone mostly come
 * from kept_, and the visible ones subtract what hidden() finds in the same read. Lists of whole
 * records go through songsFor; lists of identifiers step through DirectRows and are packed as they
 * are read. The two families give related lists with differently phrased SQL, so a change to what
 * belongs in a list usually has to be made in both.
 */
#include "TolvaKernel/LibraryDatabase/UtilityQueries.h"

#include "TolvaKernel/LibraryDatabase/CatalogueQuery.h"
#include "TolvaKernel/LibraryDatabase/DirectRows.h"
#include "TolvaKernel/LibraryDatabase/ListIndexSQL.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace Tolva {

namespace {

// SQL fragments joined into statements at compile time; undefined at the end of the file.
#define TOLVA_VISIBLE_SONGS "FROM songs s LEFT JOIN user_metadata m ON m.song_id = s.id WHERE COALESCE(m.is_hidden, 0) = 0"
// The inner join drops songs without a metadata row, which cannot have been played or skipped. The
// text ends in AND, so a condition must follow it directly.
#define TOLVA_VISIBLE_PLAYED_SONGS                                                                                     \
    "SELECT s.* FROM songs s INNER JOIN user_metadata m ON m.song_id = s.id WHERE COALESCE(m.is_hidden, 0) = 0 AND "
// A bare chain of ORs: put parentheses around it before combining it with NOT or AND. COALESCE
// keeps each test at 0 or 1 for a song without a format; with NULL, both the chain and its
// negation would be NULL and the song would be in neither list. "WAVE" counts as lossless because
// its lower-case form contains "wav".
#define TOLVA_LOSSLESS_FORMAT                                                                                          \
    "LOWER(COALESCE(format, '')) = 'flac'"                                                                             \
    " OR INSTR(LOWER(COALESCE(format, '')), 'lossless') > 0"                                                           \
    " OR INSTR(LOWER(COALESCE(format, '')), 'wav') > 0"                                                                \
    " OR INSTR(LOWER(COALESCE(format, '')), 'pcm') > 0"                                                                \
    " OR INSTR(LOWER(COALESCE(format, '')), 'aiff') > 0"                                                               \
    " OR LOWER(COALESCE(format, '')) = 'aif'"

// The columns whose absence songsMissingMetadata may test; nothing else reaches its statement.
constexpr std::array<const char*, 6> metadataColumns = {"title",       "artist_name", "album_artist_name",
                                                        "album_title", "genre",       "composer"};

// Visible for the identifier lists: the hidden songs are gathered once, not looked up per song.
#define TOLVA_NOT_HIDDEN " s.id NOT IN (SELECT song_id FROM user_metadata WHERE is_hidden = 1 AND song_id IS NOT NULL)"

// The first column of every row, packed.
PackedIdentifiers firstColumn(SQLite::Database& db, const std::string& sql)
{
    DirectRows rows(db, sql);
    PackedIdentifiers values;
    while (rows.step())
        values.append(rows.text(0));
    return values;
}

// The tests of songsMissingMetadata, joined by AND (allOf) or OR; empty when no field is known.
std::string missingTests(const QStringList& fields, bool allOf, const char* prefix)
{
    std::string tests;
    for (const QString& field : fields) {
        // The match is exact, case included. What goes into the SQL is the name from
        // metadataColumns, not the caller's text.
        const auto column = std::find_if(metadataColumns.begin(), metadataColumns.end(),
                                         [&](const char* name) { return field == QLatin1String(name); });
        if (column == metadataColumns.end())
            continue;
        // Tests the text built so far, not the loop position, so a dropped field leaves no stray
        // AND or OR.
        if (!tests.empty())
            tests += allOf ? " AND " : " OR ";
        // With allOf, the prefix "s." and the fields title and genre, the result is (s.title IS
        // NULL OR TRIM(s.title) = '') AND (s.genre IS NULL OR TRIM(s.genre) = ''). The parentheses
        // are needed because AND binds tighter than OR.
        tests += "(" + std::string(prefix) + *column + " IS NULL OR TRIM(" + prefix + *column + ") = '')";
    }
    return tests;
}

// Whether a song lacking the fields lacks its title, album title or album artist too, so the partial
// index of those songs holds every song of the answer.
bool impliesMissingIdentity(const QStringList& fields, bool allOf)
{
    const auto identity = [](const QString& field) {
        return field == QLatin1String("title") || field == QLatin1String("album_title") ||
               field == QLatin1String("album_artist_name");
    };
    // Unknown names have to be ignored here just as missingTests ignores them, or the two would
    // judge different sets of fields.
    const auto known = [](const QString& field) {
        return std::any_of(metadataColumns.begin(), metadataColumns.end(),
                           [&](const char* name) { return field == QLatin1String(name); });
    };
    bool any = false;
    bool all = true;
    for (const QString& field : fields) {
        if (!known(field))
            continue;
        any = any || identity(field);
        all = all && identity(field);
    }
    // With allOf one identity field is enough: a song lacking title and genre lacks its title.
    // Otherwise all known fields must be identity fields, since a song lacking only its genre
    // would match "title or genre" without being in the index. The `any` in that branch covers a
    // list with no known field, where `all` is still true.
    return allOf ? any : any && all;
}

} // namespace

qint64 UtilityQueries::countFor(const char* operation, const char* sql) const
{
    return CatalogueQuery::read(access_, operation,
                                [&](SQLite::Database& db) { return CatalogueQuery::integer(db, sql); });
}

std::vector<SongRecord> UtilityQueries::songsFor(const char* operation, const char* sql) const
{
    return CatalogueQuery::read(access_, operation,
                                [&](SQLite::Database& db) { return CatalogueQuery::songRecords(db, sql); });
}

// The statement must hold exactly one placeholder, the one of its LIMIT.
std::vector<SongRecord> UtilityQueries::songsFor(const char* operation, const char* sql, int limit) const
{
    return CatalogueQuery::read(access_, operation,
                                [&](SQLite::Database& db) { return CatalogueQuery::songRecords(db, sql, limit); });
}

// CROSS JOIN makes SQLite keep user_metadata as the outer loop, and the join leaves out metadata
// whose song is gone. A NULL flag falls in neither range, so such a song stays visible. TOTAL
// gives 0.0 when no song is hidden, where SUM would give NULL.
UtilityQueries::Hidden UtilityQueries::hidden(SQLite::Database& db)
{
    // Through the index of the flag (`!= 0` as two ranges), each song found by its key.
    SQLite::Statement statement(db, "SELECT COUNT(*), TOTAL(s.playback_duration) FROM user_metadata m CROSS JOIN songs s "
                                    "ON s.id = m.song_id WHERE m.is_hidden > 0 OR m.is_hidden < 0");
    // An aggregate without GROUP BY yields exactly one row, even over nothing, so the columns can
    // be read without testing the result.
    statement.executeStep();
    return {statement.getColumn(0).getInt64(), statement.getColumn(1).getDouble()};
}

UtilityQueries::Totals UtilityQueries::totals() const
{
    // The kept totals and the hidden songs must come from the same read, or a write in between
    // could make the difference wrong. With 1000 songs of which 12 are hidden, visibleSongs is
    // 988. Bytes, albums and artists are passed on with the hidden songs still counted.
    return CatalogueQuery::read(access_, "totals", [this](SQLite::Database& db) {
        const ListingTotals listing = kept_.read<ListingTotals>(db);
        const SizeTotals sizes = kept_.read<SizeTotals>(db);
        const Hidden hiddenSongs = hidden(db);
        return Totals{.visibleSongs = listing.songs - hiddenSongs.songs,
                      .visibleSeconds = sizes.seconds - hiddenSongs.seconds,
                      .bytes = sizes.bytes,
                      .albums = listing.albums,
                      .artists = listing.artists};
    });
}

// Part is deduced from the member pointer: &SizeTotals::bytes makes kept_ read SizeTotals and then
// picks its bytes. Only qint64 members fit, so the seconds, a double, are read directly in
// visibleTotalDuration.
template <class Part>
qint64 UtilityQueries::keptCount(const char* operation, qint64 Part::*figure) const
{
    return CatalogueQuery::read(access_, operation, [&](SQLite::Database& db) { return kept_.read<Part>(db).*figure; });
}

qint64 UtilityQueries::songCount() const
{
    return countFor("songCount", "SELECT COUNT(*) FROM songs");
}

qint64 UtilityQueries::visibleSongCount() const
{
    return CatalogueQuery::read(access_, "visibleSongCount",
                                [this](SQLite::Database& db) { return kept_.read<ListingTotals>(db).songs - hidden(db).songs; });
}

bool UtilityQueries::hasVisibleSong() const
{
    // EXISTS yields 1 or 0, which countFor reads like any other integer.
    return countFor("hasVisibleSong", "SELECT EXISTS (SELECT 1 " TOLVA_VISIBLE_SONGS ")") != 0;
}

qint64 UtilityQueries::favoriteSongCount() const
{
    return countFor("favoriteSongCount", "SELECT COUNT(*) FROM user_metadata WHERE is_favorite = 1");
}

double UtilityQueries::visibleTotalDuration() const
{
    return CatalogueQuery::read(access_, "visibleTotalDuration",
                                [this](SQLite::Database& db) { return kept_.read<SizeTotals>(db).seconds - hidden(db).seconds; });
}

qint64 UtilityQueries::totalFileSize() const
{
    return keptCount("totalFileSize", &SizeTotals::bytes);
}

qint64 UtilityQueries::fileBasedSongCount() const
{
    return countFor("fileBasedSongCount", "SELECT COUNT(*) FROM songs WHERE is_system_library_item = 0");
}

qint64 UtilityQueries::albumCount() const
{
    return keptCount("albumCount", &ListingTotals::albums);
}

qint64 UtilityQueries::artistCount() const
{
    return keptCount("artistCount", &ListingTotals::artists);
}

qint64 UtilityQueries::genreCount() const
{
    return keptCount("genreCount", &GenreTotal::value);
}

qint64 UtilityQueries::composerCount() const
{
    return keptCount("composerCount", &ComposerTotal::value);
}

qint64 UtilityQueries::yearCount() const
{
    return keptCount("yearCount", &YearTotal::value);
}

qint64 UtilityQueries::hiddenSongCount() const
{
    return countFor("hiddenSongCount", "SELECT COUNT(*) FROM user_metadata WHERE is_hidden = 1");
}

qint64 UtilityQueries::skipWhenShufflingCount() const
{
    return countFor("skipWhenShufflingCount", "SELECT COUNT(*) FROM user_metadata WHERE skip_when_shuffling = 1");
}

qint64 UtilityQueries::totalPlayCount() const
{
    // SUM over no rows is NULL; COALESCE turns that into 0.
    return countFor("totalPlayCount", "SELECT COALESCE(SUM(play_count), 0) FROM user_metadata");
}

qint64 UtilityQueries::playedSongCount() const
{
    return countFor("playedSongCount", "SELECT COUNT(*) FROM user_metadata WHERE play_count > 0");
}

qint64 UtilityQueries::shuffleEligibleSongCount() const
{
    // Songs without a metadata row come out of the left join with NULL flags, and COALESCE reads
    // them as not hidden and not skipped.
    return countFor("shuffleEligibleSongCount",
                    "SELECT COUNT(*) " TOLVA_VISIBLE_SONGS " AND COALESCE(m.skip_when_shuffling, 0) = 0");
}

std::vector<SongRecord> UtilityQueries::favoriteSongs() const
{
    // A song never played sorts as '', below any date text, so the descending order puts it last;
    // such songs follow one another by title.
    return songsFor("favoriteSongs", "SELECT s.* FROM songs s INNER JOIN user_metadata m ON m.song_id = s.id "
                                     "WHERE m.is_favorite = 1 "
                                     "ORDER BY COALESCE(m.date_last_played, '') DESC, s.title COLLATE NOCASE");
}

std::vector<SongRecord> UtilityQueries::recentlyAddedSongs(int limit) const
{
    // The identifier settles ties between songs added at the same moment, so the limit cuts the
    // list at the same place each time.
    return songsFor("recentlyAddedSongs", "SELECT s.* " TOLVA_VISIBLE_SONGS " ORDER BY s.date_added DESC, s.id LIMIT ?",
                    limit);
}

std::vector<SongRecord> UtilityQueries::mostPlayedSongs(int limit) const
{
    // Equal counts are ordered by the latest play; SQLite treats NULL as the smallest value, so in
    // descending order songs without a date come last among them.
    return songsFor("mostPlayedSongs",
                    TOLVA_VISIBLE_PLAYED_SONGS "m.play_count > 0 "
                                               "ORDER BY m.play_count DESC, m.date_last_played DESC LIMIT ?",
                    limit);
}

std::vector<SongRecord> UtilityQueries::mostSkippedSongs(int limit) const
{
    return songsFor("mostSkippedSongs",
                    TOLVA_VISIBLE_PLAYED_SONGS "m.skip_count > 0 "
                                               "ORDER BY m.skip_count DESC, m.date_last_played DESC LIMIT ?",
                    limit);
}

std::vector<SongRecord> UtilityQueries::recentlyPlayedSongs(int limit) const
{
    return songsFor("recentlyPlayedSongs",
                    TOLVA_VISIBLE_PLAYED_SONGS "m.date_last_played IS NOT NULL "
                                               "ORDER BY m.date_last_played DESC LIMIT ?",
                    limit);
}

std::vector<SongRecord> UtilityQueries::compilationSongs() const
{
    return songsFor("compilationSongs", "SELECT s.* " TOLVA_VISIBLE_SONGS " AND s.is_part_of_compilation = 1 "
                                        "ORDER BY s.album_artist_name COLLATE NOCASE, s.album_title COLLATE NOCASE, "
                                        "s.disc_number, s.album_track_number");
}

std::vector<SongRecord> UtilityQueries::losslessSongs() const
{
    return songsFor("losslessSongs", "SELECT * FROM songs WHERE " TOLVA_LOSSLESS_FORMAT " ORDER BY title COLLATE NOCASE, id");
}

std::vector<SongRecord> UtilityQueries::lossySongs() const
{
    // The parentheses make NOT cover the whole chain; without them it would negate the first test
    // alone.
    return songsFor("lossySongs",
                    "SELECT * FROM songs WHERE NOT (" TOLVA_LOSSLESS_FORMAT ") ORDER BY title COLLATE NOCASE, id");
}

std::vector<SongRecord> UtilityQueries::duplicateSongs() const
{
    // Absent texts become '' because NULL never equals NULL in a join; two songs that both lack an
    // album can therefore still match. "Intro" and "INTRO" by the same artist on the same album
    // form one group. The inner query has one row per repeated key, so the join returns each song
    // once. The rows carry the three k_ columns after those of songs.
    return songsFor("duplicateSongs", R"sql(WITH keyed AS (
    SELECT songs.*,
           unicode_lower(COALESCE(title, '')) AS k_title,
           unicode_lower(COALESCE(album_artist_name, '')) AS k_artist,
           unicode_lower(COALESCE(album_title, '')) AS k_album
    FROM songs
)
SELECT s.*
FROM keyed s
JOIN (SELECT k_title, k_artist, k_album FROM keyed
      GROUP BY k_title, k_artist, k_album
      HAVING COUNT(*) > 1) d
  ON s.k_title = d.k_title AND s.k_artist = d.k_artist AND s.k_album = d.k_album
ORDER BY d.k_title, d.k_artist, d.k_album, s.id)sql");
}

std::vector<SongRecord> UtilityQueries::songsMissingMetadata(const QStringList& fields, bool allOf) const
{
    // The prefix ties the columns to songs, as the statement below joins user_metadata as well.
    const std::string tests = missingTests(fields, allOf, "s.");
    if (tests.empty())
        return {};
    // The tests are put in parentheses so that an OR among them cannot get past the test for
    // hidden songs.
    const std::string sql = "SELECT s.* " TOLVA_VISIBLE_SONGS " AND (" + tests + ") ORDER BY s.title COLLATE NOCASE";
    return songsFor("songsMissingMetadata", sql.c_str());
}

std::vector<SongRecord> UtilityQueries::skipWhenShufflingSongs() const
{
    return songsFor("skipWhenShufflingSongs", "SELECT s.* FROM songs s INNER JOIN user_metadata m ON m.song_id = s.id "
                                              "WHERE m.skip_when_shuffling = 1 ORDER BY s.title COLLATE NOCASE");
}

std::vector<SongRecord> UtilityQueries::hiddenSongs() const
{
    return songsFor("hiddenSongs", "SELECT s.* FROM songs s INNER JOIN user_metadata m ON m.song_id = s.id "
                                   "WHERE m.is_hidden = 1 ORDER BY s.title COLLATE NOCASE, s.id");
}

std::vector<SongRecord> UtilityQueries::shuffleEligibleSongs() const
{
    return songsFor("shuffleEligibleSongs", "SELECT s.* " TOLVA_VISIBLE_SONGS
                                            " AND COALESCE(m.skip_when_shuffling, 0) = 0 ORDER BY s.title COLLATE NOCASE");
}

std::vector<SongRecord> UtilityQueries::fetchAllSongRecords() const
{
    return songsFor("fetchAllSongRecords", "SELECT * FROM songs");
}

PackedIdentifiers UtilityQueries::songIdentifiers(IdentifierList list, int limit) const
{
    // Each case leaves its statement ending in LIMIT, and the number is appended after the switch.
    // A new enumerator needs a case that does the same, because sql starts out null.
    const char* sql = nullptr;
    switch (list) {
    case IdentifierList::liked:
        // Starts from the metadata rows and finds each song by its key; CROSS JOIN fixes that
        // order in SQLite without changing which rows match.
        sql = "SELECT s.id FROM user_metadata m CROSS JOIN songs s ON s.id = m.song_id WHERE m.is_favorite = 1 "
              "ORDER BY COALESCE(m.date_last_played, '') DESC, s.title COLLATE NOCASE LIMIT";
        break;
    case IdentifierList::recentlyAdded:
        // The fragment brings its own leading space. Its subquery leaves out NULL song identifiers
        // because a single NULL in the set would keep NOT IN from ever being true, and the list
        // would come out empty.
        sql = "SELECT s.id FROM songs s WHERE" TOLVA_NOT_HIDDEN " ORDER BY s.date_added DESC, s.id LIMIT";
        break;
    case IdentifierList::mostSkipped:
        sql = "SELECT s.id FROM user_metadata m CROSS JOIN songs s ON s.id = m.song_id "
              "WHERE m.skip_count > 0 AND COALESCE(m.is_hidden, 0) = 0 "
              "ORDER BY m.skip_count DESC, m.date_last_played DESC LIMIT";
        break;
    case IdentifierList::fileBased:
        // There is no test for hidden songs here, so they are listed too, in line with
        // fileBasedSongCount.
        sql = "SELECT s.id FROM songs s WHERE s.is_system_library_item = 0 ORDER BY s.date_added DESC, s.id LIMIT";
        break;
    case IdentifierList::compilation:
        sql = "SELECT s.id FROM songs s WHERE s.is_part_of_compilation = 1 AND" TOLVA_NOT_HIDDEN
              " ORDER BY s.album_artist_name COLLATE NOCASE, s.album_title COLLATE NOCASE, s.disc_number, "
              "s.album_track_number LIMIT";
        break;
    case IdentifierList::lossless:
        // The values 1 here and 0 in the next case divide the songs between the two lists, hidden
        // ones included.
        sql = "SELECT s.id FROM songs s WHERE " TOLVA_LOSSLESS_FLAG " = 1 ORDER BY s.title COLLATE NOCASE, s.id LIMIT";
        break;
    case IdentifierList::lossy:
        sql = "SELECT s.id FROM songs s WHERE " TOLVA_LOSSLESS_FLAG " = 0 ORDER BY s.title COLLATE NOCASE, s.id LIMIT";
        break;
    case IdentifierList::skipWhenShuffling:
        sql = "SELECT s.id FROM user_metadata m CROSS JOIN songs s ON s.id = m.song_id WHERE m.skip_when_shuffling = 1 "
              "ORDER BY s.title COLLATE NOCASE LIMIT";
        break;
    case IdentifierList::hidden: // in the order of hiddenSongs
        sql = "SELECT s.id FROM user_metadata m CROSS JOIN songs s ON s.id = m.song_id WHERE m.is_hidden = 1 "
              "ORDER BY s.title COLLATE NOCASE, s.id LIMIT";
        break;
    }
    // The limit is a number of ours, written into the statement.
    return CatalogueQuery::read(access_, "songIdentifiers", [&](SQLite::Database& db) {
        // For a limit of 50 the text ends in "LIMIT 50". The default of -1 gives "LIMIT -1", which
        // SQLite takes as no limit.
        return firstColumn(db, std::string(sql) + " " + std::to_string(limit));
    });
}

PackedIdentifiers UtilityQueries::duplicateSongIdentifiers() const
{
    // The index holds the keys in order, so groups are runs of equal keys: one pass, no grouping sort.
    return CatalogueQuery::read(access_, "duplicateSongIdentifiers", [](SQLite::Database& db) {
        // The key macro supplies columns 0 to 2, matching the size of `key`, and the identifier is
        // column 3. The ORDER BY must repeat the key, since equal keys have to arrive next to each
        // other for the pass to work.
        DirectRows rows(db, "SELECT " TOLVA_DUPLICATE_KEY ", id FROM songs ORDER BY " TOLVA_DUPLICATE_KEY ", id");
        const auto text = [&rows](int column) { return rows.text(column); };
        PackedIdentifiers identifiers;
        // The key of the current run is held as copies, because the text of a row does not outlive
        // the next step.
        std::array<std::string, 3> key;
        // The identifiers of the current run; kept only for runs of two or more.
        PackedIdentifiers run;
        // Ends a run: two or more identifiers go to the answer, a single one is dropped. Songs 1
        // to 5 with the keys A, A, B, C, C give 1, 2, 4, 5.
        const auto flush = [&] {
            if (run.size() > 1)
                identifiers.append(run);
            run.clear();
        };
        while (rows.step()) {
            // An empty run means this is the first row; starting from false makes it fill all
            // three key columns.
            bool same = !run.empty();
            for (std::size_t column = 0; column < key.size(); ++column) {
                const std::string_view value = text(static_cast<int>(column));
                // After the first difference the remaining columns are copied without comparing.
                // Going from (a, b, c) to (a, x, c), column 0 matches and keeps its text, while
                // columns 1 and 2 are written again.
                if (!same || value != key[column]) {
                    same = false;
                    key[column].assign(value); // keeps the buffer
                }
            }
            // The old run has to be closed before this row's identifier is added, or the
            // identifier would join the wrong group.
            if (!same)
                flush();
            run.append(text(3));
        }
        // No row with a new key follows the last run, so it is closed here; without this a
        // duplicate group at the end would be lost.
        flush();
        return identifiers;
    });
}

PackedIdentifiers UtilityQueries::songIdentifiersMissingMetadata(const QStringList& fields, bool allOf) const
{
    // No prefix is needed, as songs is the only table in the outer FROM.
    const std::string tests = missingTests(fields, allOf, "");
    if (tests.empty())
        return {};
    // The identity term adds nothing to the answer; it lets the statement read the small partial index.
    const std::string identity = impliesMissingIdentity(fields, allOf) ? TOLVA_MISSING_IDENTITY " AND " : "";
    // The tests stay in parentheses so that the terms on either side apply to all of them. Without
    // an identity term the statement starts directly with the tests and gives the same kind of
    // answer.
    const std::string sql = "SELECT s.id FROM songs s WHERE " + identity + "(" + tests + ") AND" TOLVA_NOT_HIDDEN
                            " ORDER BY s.title COLLATE NOCASE";
    return CatalogueQuery::read(access_, "songIdentifiersMissingMetadata",
                                [&](SQLite::Database& db) { return firstColumn(db, sql); });
}

#undef TOLVA_NOT_HIDDEN
#undef TOLVA_VISIBLE_SONGS
#undef TOLVA_VISIBLE_PLAYED_SONGS
#undef TOLVA_LOSSLESS_FORMAT

} // namespace Tolva
