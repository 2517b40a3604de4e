// Every index on songs serves a statement the library runs, and keeps serving it as the schema changes.
#include "LibraryQueryFixture.h"

#include "TolvaKernel/LibraryDatabase/GroupingSQL.h"
#include "TolvaKernel/LibraryDatabase/ListIndexSQL.h"

#include <QRegularExpression>

#include <map>
#include <set>
#include <string>

using namespace Tolva;

namespace {

// Every index on `songs` is written at every new song, so each one must serve a statement the library
// runs; and each such statement must keep finding its index when the schema changes.
class SongIndexUseTest : public TestSupport::LibraryQueryTest {
protected:
    // Asks SQLite how it would run the statement, without running it, so the ? parameters can stay
    // unbound and no songs are needed. The text returned has one line per step of the plan.
    std::string plan(const std::string& statement)
    {
        std::string details;
        database->write("plan", [&](SQLite::Database& db) {
            SQLite::Statement explain(db, "EXPLAIN QUERY PLAN " + statement);
            // Column 3 holds the readable description of the step, the part that names the index
            // used.
            while (explain.executeStep())
                details += explain.getColumn(3).getString() + "\n";
        });
        return details;
    }

    // Reads the indexes that really exist, including those SQLite creates by itself for PRIMARY
    // KEY and UNIQUE, which is why the test also lists two named sqlite_autoindex_songs.
    std::set<std::string> songIndexes()
    {
        std::set<std::string> names;
        database->write("indexes", [&](SQLite::Database& db) {
            SQLite::Statement indexes(db, "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'songs'");
            while (indexes.executeStep())
                names.insert(indexes.getColumn(0).getString());
        });
        return names;
    }
};

// Checks both directions: each index in the map must show up in the plan of its statement, and the
// map must name exactly the indexes that exist. A new index on songs therefore needs an entry
// here, and a dropped one has to leave. SQLite uses an index on an expression only when the query
// contains the same expression, so the longer ones come from the shared macros and GroupingSQL and
// are not typed out again.
TEST_F(SongIndexUseTest, EveryIndexOnSongsServesAStatementThatUsesIt)
{
    // Each index with a statement of the library that reads it (shapes of the library's own statements).
    const std::map<std::string, std::string> users = {
        {"sqlite_autoindex_songs_1", "SELECT * FROM songs WHERE id = ? LIMIT 1"},
        {"sqlite_autoindex_songs_2", "SELECT id FROM songs WHERE asset_url = ?"},
        {"idx_songs_album", "SELECT * FROM songs WHERE album_title = ? COLLATE NOCASE LIMIT 1"},
        {"idx_songs_artist", "SELECT * FROM songs WHERE (album_artist_name = ? COLLATE NOCASE OR "
                             "(album_artist_name IS NULL AND artist_name = ? COLLATE NOCASE)) LIMIT 1"},
        {"idx_songs_lossless", "SELECT * FROM songs WHERE " TOLVA_TITLE_EQUALS_NOCASE " AND album_track_number = ? LIMIT 1"},
        {"idx_songs_searchable", "SELECT id FROM songs WHERE rowid IN (SELECT rowid FROM songs WHERE "
                                 "searchable_string LIKE 'blue%' ESCAPE '\\')"},
        {"idx_songs_date_added", "SELECT s.id FROM songs s WHERE NOT EXISTS (SELECT 1 FROM user_metadata m WHERE "
                                 "m.song_id = s.id AND m.is_hidden != 0) ORDER BY s.date_added DESC, s.id LIMIT 10"},
        {"idx_songs_source_added", "SELECT s.id FROM songs s WHERE s.is_system_library_item = 0 "
                                   "ORDER BY s.date_added DESC, s.id LIMIT 10"},
        {"idx_songs_compilation", "SELECT s.id FROM songs s WHERE s.is_part_of_compilation = 1 ORDER BY "
                                  "s.album_artist_name COLLATE NOCASE, s.album_title COLLATE NOCASE, s.disc_number, "
                                  "s.album_track_number LIMIT 10"},
        {"idx_songs_missing_identity",
         "SELECT s.id FROM songs s WHERE " TOLVA_MISSING_IDENTITY " ORDER BY s.title COLLATE NOCASE"},
        {"idx_songs_duplicate_key",
         "SELECT " TOLVA_DUPLICATE_KEY ", id FROM songs ORDER BY " TOLVA_DUPLICATE_KEY ", id"},
        {"idx_songs_title_order", "SELECT id, title FROM songs ORDER BY title_order_key"},
        {"idx_songs_listing", "SELECT album_title, album_artist_name, is_part_of_compilation, artist_name, "
                              "year_released, disc_number, album_track_number, id FROM songs "
                              "WHERE album_title IS NOT NULL AND album_title != ''"},
        {"idx_songs_resolved_artist", "SELECT * FROM songs WHERE " + GroupingSQL::resolvedArtist("") + " = ?\n"
                                      "ORDER BY album_title, disc_number, album_track_number, id"},
        {"idx_songs_listed_album_artist", "SELECT s.album_title, s.id FROM songs s\nWHERE 1 AND "
                                          + GroupingSQL::listedAlbumArtist("s.") + " = ?1"},
    };
    // Collects the names from the map for the comparison with the database at the end.
    std::set<std::string> served;
    for (const auto& [index, statement] : users) {
        served.insert(index);
        const std::string details = plan(statement);
        // The word boundary stops a name from matching a longer one that starts with it:
        // "idx_songs_album" would not match "idx_songs_album_x", as the underscore counts as part
        // of the word. The pattern fits both "USING INDEX" and "USING COVERING INDEX".
        const QRegularExpression usesIndex(QStringLiteral("INDEX %1\\b").arg(QString::fromStdString(index)));
        // A failure does not end the loop, so one run reports every index that lost its statement,
        // each with the plan chosen instead.
        EXPECT_TRUE(usesIndex.match(QString::fromStdString(details)).hasMatch())
            << index << " is not used by " << statement << "\n" << details;
    }
    // Comparing whole sets catches an index that has no statement here, which the loop above
    // cannot notice.
    EXPECT_EQ(songIndexes(), served);
}

} // namespace
