// The schema's triggers and constraints: derived columns from the title, dependent rows removed, bad rows refused.
#include "Support/SyntheticLibrary.h"

#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"

#include "VeskKitCore/Text/LocalizedPrefixes.h"

#include <SQLiteCpp/Statement.h>

#include <gtest/gtest.h>

using namespace Tolva;

namespace {

// Runs raw SQL against a fresh in-memory database, so that what is tested is the schema itself and
// not the record classes. The language is pinned to English because the expected sort titles drop
// the English articles "The" and "A"; TearDown lifts the override so that it does not reach later
// tests in the same process.
class LibrarySchemaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VeskKitCore::LocalizedPrefixes::setLanguageCodeForTesting(QStringLiteral("en"));
        database = LibraryDatabase::openInMemory();
    }
    void TearDown() override { VeskKitCore::LocalizedPrefixes::setLanguageCodeForTesting(std::nullopt); }

    void exec(const std::string& sql)
    {
        database->write("test", [&](SQLite::Database& db) { db.exec(sql); });
    }

    // Like text below, this needs a query that yields a row, since execAndGet throws when there is
    // none. An aggregate such as count(*) yields one even for an empty table.
    qint64 count(const std::string& sql) const
    {
        return database->read("test", [&](SQLite::Database& db) { return db.execAndGet(sql).getInt64(); });
    }

    std::string text(const std::string& sql) const
    {
        return database->read("test", [&](SQLite::Database& db) { return db.execAndGet(sql).getString(); });
    }

    // The title is spliced in as an SQL expression, so callers pass NULL or a literal with its own
    // quotes, such as 'Gone'. The id is quoted here and must come bare; it also makes the asset
    // URL distinct for each song.
    void insertSong(const std::string& id, const std::string& titleSQL)
    {
        exec("INSERT INTO songs (id, asset_url, title, date_added, date_imported) VALUES ('" + id + "', 'file:///" + id +
             "', " + titleSQL + ", '2024-01-01 00:00:00.000', '2024-01-01 00:00:00.000')");
    }

    std::unique_ptr<LibraryDatabase> database;
};

TEST_F(LibrarySchemaTest, TriggersDeriveSearchAndSortColumnsFromTheTitleOnly)
{
    insertSong("a", "NULL");
    // In SQL, joining anything with NULL gives NULL, so the lone "|" shows that a missing title
    // leaves both derived columns as empty strings and not as NULL.
    EXPECT_EQ(text("SELECT searchable_string || '|' || sortable_title FROM songs WHERE id = 'a'"), "|");

    insertSong("b", "'The Élan Vital'");
    // The search text is lower-cased, loses its accents and keeps the article, while the sort
    // title drops the article and keeps case and accents.
    EXPECT_EQ(text("SELECT searchable_string FROM songs WHERE id = 'b'"), "the elan vital");
    EXPECT_EQ(text("SELECT sortable_title FROM songs WHERE id = 'b'"), "Élan Vital");

    // Overwriting the derived columns by hand shows whether a later update recomputes them.
    exec("UPDATE songs SET searchable_string = 'kept', sortable_title = 'kept' WHERE id = 'b'");
    // A change to another column must not fire the title trigger, so both hand-written values
    // survive and join to "keptkept".
    exec("UPDATE songs SET artist_name = 'Someone' WHERE id = 'b'");
    EXPECT_EQ(text("SELECT searchable_string || sortable_title FROM songs WHERE id = 'b'"), "keptkept");

    // Changing the title replaces both "kept" values: "A Día" is searched as "a dia" and sorted as
    // "Día".
    exec("UPDATE songs SET title = 'A Día' WHERE id = 'b'");
    EXPECT_EQ(text("SELECT searchable_string || '|' || sortable_title FROM songs WHERE id = 'b'"), "a dia|Día");
}

TEST_F(LibrarySchemaTest, DeletingASongRemovesItsDependentRowsOnly)
{
    insertSong("gone", "'Gone'");
    insertSong("stays", "'Stays'");
    const std::string now = "'2024-01-01 00:00:00.000'";
    // Both songs get one row in each dependent table, so the later counts of 0 and 1 tell a
    // targeted removal from a table that was emptied or never touched.
    for (const std::string& song : {std::string("gone"), std::string("stays")}) {
        const std::string id = "'" + song + "'";
        exec("INSERT INTO user_metadata (song_id, last_modified) VALUES (" + id + ", " + now + ")");
        exec("INSERT INTO lyrics (song_id, plain, last_modified) VALUES (" + id + ", 'x', " + now + ")");
        exec("INSERT INTO play_events (song_id, timestamp, listen_duration, completed) VALUES (" + id + ", " + now +
             ", 1, 1)");
        exec("INSERT INTO listening_stats (song_id, last_updated) VALUES (" + id + ", " + now + ")");
        // No columns are named here, so the values depend on the order in which the schema
        // declares them; the inserts into playlist_songs and listening_stats_daily depend on it
        // too.
        exec("INSERT INTO field_versions VALUES (" + id + ", 'title', " + now + ", 'device')");
        exec("INSERT INTO sync_provenance (source_key, song_id, delivered_at) VALUES ('peer', " + id + ", " + now + ")");
        exec("INSERT INTO sync_counter_baselines (source_key, song_id) VALUES ('peer', " + id + ")");
        // The id variable already carries its quotes, so SQL joins the path: '/from/' || 'gone'
        // gives /from/gone, a different source path for each song.
        exec("INSERT INTO copied_files (source_path, file_size, modified_ns, song_id) VALUES ('/from/' || " + id + ", 1, 2, " + id + ")");
    }
    exec("INSERT INTO playlists (id, name, type, last_modified, order_index) VALUES ('p', 'P', 'user', " + now + ", 0)");
    exec("INSERT INTO playlist_songs VALUES ('p', 'gone', 0), ('p', 'stays', 1)");
    exec("INSERT INTO listening_stats_daily VALUES (" + now + ", 5)");
    // The fuzzy key repeats the text of the deleted song's id on purpose: exclusions and deletions
    // must outlive the song even when the two match.
    exec("INSERT INTO sync_exclusions (source_key, fuzzy_key, excluded_at) VALUES ('peer', 'gone', " + now + ")");
    exec("INSERT INTO sync_deletions (source_key, fuzzy_key, deleted_at) VALUES ('peer', 'gone', " + now + ")");
    exec("INSERT INTO sync_relationships (id, kind, source_kind, source_key, display_name, state, created_at) VALUES "
         "('r', 'sync', 'peer', 'peer', 'Peer', 'active', " + now + ")");

    exec("DELETE FROM songs WHERE id = 'gone'");

    for (const char* table : {"user_metadata", "lyrics", "play_events", "listening_stats", "playlist_songs",
                              "field_versions", "sync_provenance", "sync_counter_baselines", "copied_files"}) {
        EXPECT_EQ(count(std::string("SELECT count(*) FROM ") + table + " WHERE song_id = 'gone'"), 0) << table;
        EXPECT_EQ(count(std::string("SELECT count(*) FROM ") + table + " WHERE song_id = 'stays'"), 1) << table;
    }
    for (const char* table : {"listening_stats_daily", "sync_exclusions", "sync_deletions", "sync_relationships"})
        EXPECT_EQ(count(std::string("SELECT count(*) FROM ") + table), 1) << table;

    // The row for "stays" is still in the playlist at this point, so the count of 0 comes from
    // deleting the playlist and not from the song deletion above.
    exec("DELETE FROM playlists WHERE id = 'p'");
    EXPECT_EQ(count("SELECT count(*) FROM playlist_songs"), 0);
}

TEST_F(LibrarySchemaTest, ConstraintsRefuseBadRows)
{
    insertSong("a", "'A'");
    // In order, these reuse the asset URL of song "a", give an unlisted playlist type, an unlisted
    // relationship kind and an unlisted source kind, and name a song that does not exist.
    const std::vector<std::string> refused = {
        "INSERT INTO songs (id, asset_url, date_added, date_imported) VALUES ('b', 'file:///a', 'x', 'x')",
        "INSERT INTO playlists (id, name, type, last_modified, order_index) VALUES ('p', 'P', 'smart', 'x', 0)",
        "INSERT INTO sync_relationships (id, kind, source_kind, source_key, display_name, state, created_at) "
        "VALUES ('r', 'mirror', 'peer', 'k', 'n', 's', 'x')",
        "INSERT INTO sync_relationships (id, kind, source_kind, source_key, display_name, state, created_at) "
        "VALUES ('r', 'sync', 'cloud', 'k', 'n', 's', 'x')",
        "INSERT INTO user_metadata (song_id, last_modified) VALUES ('no such song', 'x')",
    };
    for (const std::string& sql : refused) {
        // The error code has to be checked as well as the throw, hence the explicit catch.
        // ADD_FAILURE does not end the test, so the remaining statements are still tried after one
        // is wrongly accepted.
        try {
            exec(sql);
            ADD_FAILURE() << "accepted: " << sql;
        } catch (const LibraryDatabaseError& error) {
            EXPECT_EQ(error.code(), LibraryDatabaseErrorCode::constraintViolation) << sql;
        }
    }
    // That this row is accepted shows that the placeholder values 'k', 'n', 's' and 'x' are
    // allowed, so 'mirror' and 'cloud' were what got the rows above refused.
    exec("INSERT INTO sync_relationships (id, kind, source_kind, source_key, display_name, state, created_at) "
         "VALUES ('r1', 'sync', 'peer', 'k', 'n', 's', 'x')");
    // Only the id differs from r1, so the refusal comes from the repeated relationship and not
    // from a clash of ids.
    EXPECT_THROW(exec("INSERT INTO sync_relationships (id, kind, source_kind, source_key, display_name, state, "
                      "created_at) VALUES ('r2', 'sync', 'peer', 'k', 'n', 's', 'x')"),
                 LibraryDatabaseError);
}

// By default SQLite gives a new row the highest rowid plus one, so deleting the newest event would
// free its id for the next. With ids 1 and 2, deleting 2 would bring 2 back, whereas this test
// demands something greater than 2.
TEST_F(LibrarySchemaTest, PlayEventIdsAreNeverReused)
{
    insertSong("a", "'A'");
    const std::string insert = "INSERT INTO play_events (song_id, timestamp, listen_duration, completed) VALUES "
                               "('a', '2024-01-01 00:00:00.000', 1, 1)";
    exec(insert);
    exec(insert);
    const qint64 newest = count("SELECT max(id) FROM play_events");
    exec("DELETE FROM play_events WHERE id = " + std::to_string(newest));
    exec(insert);
    EXPECT_GT(count("SELECT max(id) FROM play_events"), newest);
}

} // namespace
