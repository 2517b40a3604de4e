// Migrations bring an old library to the latest schema keeping every row; a failing one leaves the file as it was.
#include "Support/SyntheticLibrary.h"
#include "Support/TemporaryHome.h"

#include "TolvaKernel/Database/DatabaseMigrator.h"
#include "TolvaKernel/Database/DatabasePool.h"
#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"
#include "TolvaKernel/LibraryDatabase/LibrarySchema.h"
#include "TolvaKernel/LibraryDatabase/UnicodeSQLFunctions.h"

#include "VeskKitCore/Text/LocalizedPrefixes.h"

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string_view>

using namespace Tolva;

namespace {

// Every row of every table as text, keyed by table; columns in table order, NULL as a marker.
using TableDump = std::map<std::string, std::multiset<std::string>>;

std::vector<std::string> tableNames(SQLite::Database& db)
{
    SQLite::Statement query(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                                "AND name <> 'schema_migrations' ORDER BY name");
    std::vector<std::string> names;
    while (query.executeStep())
        names.push_back(query.getColumn(0).getString());
    return names;
}

std::vector<std::string> columnNames(SQLite::Database& db, const std::string& table)
{
    SQLite::Statement query(db, "SELECT name FROM pragma_table_info(?) ORDER BY cid");
    query.bind(1, table);
    std::vector<std::string> names;
    while (query.executeStep())
        names.push_back(query.getColumn(0).getString());
    return names;
}

// Dumps the given tables with the given columns, so rows read before a migration can be compared with
// the same columns afterwards. Playlist ids are replaced by playlist names, since migration 8 re-keys
// user playlists.
TableDump dump(SQLite::Database& db, const std::map<std::string, std::vector<std::string>>& columnsByTable)
{
    TableDump result;
    for (const auto& [table, columns] : columnsByTable) {
        std::string select;
        for (const std::string& column : columns) {
            if (!select.empty())
                select += ", ";
            if (table == "playlist_songs" && column == "playlist_id")
                select += "(SELECT name FROM playlists WHERE playlists.id = playlist_id)";
            else if (table == "playlists" && column == "id")
                select += "CASE type WHEN 'user' THEN name ELSE id END";
            else
                select += "quote(" + column + ")";
        }
        // The sort-prefix bookkeeping is the one row an open adds.
        const std::string filter = table == "schema_meta" ? " WHERE key <> 'sort_prefixes'" : "";
        SQLite::Statement query(db, "SELECT " + select + " FROM " + table + filter);
        while (query.executeStep()) {
            std::string row;
            for (int index = 0; index < query.getColumnCount(); ++index)
                row += (query.isColumnNull(index) ? std::string("<null>") : query.getColumn(index).getString()) + "|";
            result[table].insert(row);
        }
    }
    return result;
}

std::map<std::string, std::vector<std::string>> schemaColumns(SQLite::Database& db)
{
    std::map<std::string, std::vector<std::string>> columns;
    for (const std::string& table : tableNames(db))
        columns[table] = columnNames(db, table);
    return columns;
}

bool hasTable(SQLite::Database& db, const char* table)
{
    return db.tableExists(table);
}

bool hasColumn(SQLite::Database& db, const char* table, const char* column)
{
    const auto columns = columnNames(db, table);
    return std::find(columns.begin(), columns.end(), column) != columns.end();
}

// Rows of every kind that exists at the database's current schema.
void fillRows(SQLite::Database& db)
{
    const auto songs = TestSupport::syntheticSongRecords(60, 7);
    TestSupport::insertSongRecords(db, songs);
    db.exec("INSERT INTO schema_meta (key, value) VALUES ('last_file_scan', '2024-03-01 10:00:00.000')");
    if (!hasTable(db, "user_metadata"))
        return;
    SQLite::Statement ids(db, "SELECT id FROM songs ORDER BY id LIMIT 20");
    std::vector<std::string> songIds;
    while (ids.executeStep())
        songIds.push_back(ids.getColumn(0).getString());
    for (std::size_t index = 0; index < songIds.size(); ++index) {
        SQLite::Statement meta(db, "INSERT INTO user_metadata (song_id, is_favorite, play_count, date_last_played, "
                                   "last_modified) VALUES (?, ?, ?, ?, '2024-03-02 11:00:00.000')");
        meta.bind(1, songIds[index]);
        meta.bind(2, int(index % 2));
        meta.bind(3, int(index * 3));
        if (index % 3)
            meta.bind(4, "2024-03-01 09:00:00.000");
        meta.exec();
        SQLite::Statement event(db, "INSERT INTO play_events (song_id, timestamp, listen_duration, completed) "
                                    "VALUES (?, '2024-03-01 09:00:00.000', 31.5, 1)");
        event.bind(1, songIds[index]);
        event.exec();
        if (index < 8) {
            SQLite::Statement lyrics(db, "INSERT INTO lyrics (song_id, plain, last_modified) VALUES (?, 'la la', "
                                         "'2024-03-02 11:00:00.000')");
            lyrics.bind(1, songIds[index]);
            lyrics.exec();
            SQLite::Statement stats(db, "INSERT INTO listening_stats (song_id, total_listen_time, last_updated) "
                                        "VALUES (?, 120.25, '2024-03-02 11:00:00.000')");
            stats.bind(1, songIds[index]);
            stats.exec();
        }
    }
    db.exec("INSERT INTO listening_stats_daily (date, total_listen_time) VALUES ('2024-03-01 00:00:00.000', 900)");
    db.exec("INSERT INTO playlists (id, name, type, last_modified, order_index) VALUES "
            "('road-trip', 'Road Trip', 'user', '2024-03-02 11:00:00.000', 0), "
            "('7', 'Mix', 'user', '2024-03-02 11:00:00.000', 1), "
            "('system-1', 'Recently Added', 'system', '2024-03-02 11:00:00.000', 2)");
    for (const char* playlist : {"road-trip", "7", "system-1"}) {
        for (int position = 0; position < 3; ++position) {
            SQLite::Statement entry(db, "INSERT INTO playlist_songs (playlist_id, song_id, position) VALUES (?, ?, ?)");
            entry.bind(1, playlist);
            entry.bind(2, songIds[std::size_t(position * 4)]);
            entry.bind(3, position);
            entry.exec();
        }
    }
    if (hasColumn(db, "playlists", "plays_shuffled"))
        db.exec("UPDATE playlists SET plays_shuffled = 1 WHERE id = 'road-trip'");
    if (hasColumn(db, "playlists", "view_mode"))
        db.exec("UPDATE playlists SET view_mode = 2 WHERE id = '7'");
}

class LibraryMigrationTest : public ::testing::TestWithParam<std::size_t> {
protected:
    void SetUp() override { VeskKitCore::LocalizedPrefixes::setLanguageCodeForTesting(QStringLiteral("en")); }
    void TearDown() override { VeskKitCore::LocalizedPrefixes::setLanguageCodeForTesting(std::nullopt); }

    TestSupport::TemporaryHome home;
    const QString path = home.path() + QStringLiteral("/Tolva Library.sqlite");
};

TEST_P(LibraryMigrationTest, MigratesToTheLatestVersionKeepingEveryRow)
{
    const std::size_t startVersion = GetParam();
    std::map<std::string, std::vector<std::string>> columnsBefore;
    TableDump before;
    TestSupport::createLibraryDatabase(path, startVersion, [&](SQLite::Database& db) {
        if (startVersion > 0)
            fillRows(db);
        columnsBefore = schemaColumns(db);
        // A derived key, filled in on open when the library has none for its collation: checked below.
        if (const auto songs = columnsBefore.find("songs"); songs != columnsBefore.end())
            std::erase(songs->second, std::string("title_order_key"));
        // Drawn anew by every write of a song row, which that fill is.
        columnsBefore.erase("song_change_stamp");
        // Moved to ReplayGain's scale by the last migration: checked on its own below.
        if (const auto songs = columnsBefore.find("songs"); songs != columnsBefore.end())
            std::erase(songs->second, std::string("normalization_gain_db"));
        before = dump(db, columnsBefore);
    });

    auto database = LibraryDatabase::open(path);
    // The indexes an upgrade over songs leaves for later (see DeferredIndexMigrationTest).
    while (database->doNextDeferredWork()) {
    }

    database->read("check", [&](SQLite::Database& db) {
        const auto applied = DatabaseMigrator::appliedIdentifiers(db);
        EXPECT_EQ(applied, std::set<std::string>(LibrarySchema::migrationIdentifiers.begin(),
                                                 LibrarySchema::migrationIdentifiers.end()));
        EXPECT_EQ(dump(db, columnsBefore), before);
        // Only written, never read: their indexes are gone, the others a listing walks are there.
        SQLite::Statement indexes(db, "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'songs'");
        std::set<std::string> songIndexes;
        while (indexes.executeStep())
            songIndexes.insert(indexes.getColumn(0).getString());
        for (const char* gone : {"idx_songs_date_imported", "idx_songs_genre", "idx_songs_composer", "idx_songs_title"})
            EXPECT_FALSE(songIndexes.count(gone)) << gone;
        for (const char* kept : {"idx_songs_date_added", "idx_songs_source_added", "idx_songs_title_order"})
            EXPECT_TRUE(songIndexes.count(kept)) << kept;
        for (const char* table : {"field_versions", "sync_relationships", "sync_provenance", "sync_exclusions",
                                  "sync_deletions", "sync_counter_baselines", "folder_source_files", "copied_files"})
            EXPECT_TRUE(db.tableExists(table)) << table;

        SQLite::Statement derived(db, "SELECT title, searchable_string, sortable_title FROM songs");
        int songCount = 0;
        while (derived.executeStep()) {
            ++songCount;
            const QString title = derived.isColumnNull(0) ? QString() : QString::fromStdString(derived.getColumn(0));
            EXPECT_EQ(QString::fromStdString(derived.getColumn(1)), UnicodeSQLFunctions::searchable(title));
            EXPECT_EQ(QString::fromStdString(derived.getColumn(2)), UnicodeSQLFunctions::sortableTransform(title));
        }
        EXPECT_EQ(songCount, startVersion > 0 ? 60 : 0);
        EXPECT_EQ(db.execAndGet("SELECT count(*) FROM songs WHERE length(title_order_key) IS NOT 0").getInt(),
                  songCount);

        if (startVersion >= 2) {
            SQLite::Statement playlists(db, "SELECT id, type FROM playlists ORDER BY order_index");
            const QRegularExpression uuid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
            std::vector<std::string> ids;
            while (playlists.executeStep()) {
                const std::string id = playlists.getColumn(0);
                ids.push_back(id);
                if (playlists.getColumn(1).getString() == "system") {
                    EXPECT_EQ(id, "system-1");
                } else if (startVersion < 8) {
                    EXPECT_TRUE(uuid.match(QString::fromStdString(id)).hasMatch()) << id;
                }
            }
            if (startVersion == 8) {
                EXPECT_EQ(ids, (std::vector<std::string>{"road-trip", "7", "system-1"}));
            }
        }
    });
}

// Gains stored before migration 20 brought a song to −14 LUFS; after it they are on ReplayGain 2.0's
// scale (to −18 LUFS), as files hold them: 4 dB lower. A song without a gain keeps none. A file from
// before migration 11 has them moved once: also when the open is cut short between the two, and the
// next open runs the rest.
TEST_F(LibraryMigrationTest, StoredGainsMoveToTheReplayGainScale)
{
    const auto songs = TestSupport::syntheticSongRecords(2, 3);
    struct Case {
        std::size_t version;
        std::size_t firstOpenRuns; // migrations the first open gets through; 0 for all of them
    };
    for (const Case& scenario : {Case{19, 0}, Case{10, 0}, Case{10, 11}, Case{10, 15}}) {
        QFile::remove(path);
        TestSupport::createLibraryDatabase(path, scenario.version, [&](SQLite::Database& db) {
            TestSupport::insertSongRecords(db, songs);
            SQLite::Statement gained(db, "UPDATE songs SET normalization_gain_db = ? WHERE id = ?");
            gained.bind(1, -3.5);
            gained.bind(2, songs[0].id.toStdString());
            gained.exec();
            SQLite::Statement none(db, "UPDATE songs SET normalization_gain_db = NULL WHERE id = ?");
            none.bind(1, songs[1].id.toStdString());
            none.exec();
        });
        if (scenario.firstOpenRuns > 0) {
            SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READWRITE);
            LibraryDatabase::prepareConnection(db);
            DatabaseMigrator migrator;
            LibraryDatabase::registerMigrations(migrator);
            migrator.migrate(db, scenario.firstOpenRuns);
        }
        auto database = LibraryDatabase::open(path);
        EXPECT_EQ(database->lookups().songRecord(songs[0].id)->normalizationGainDb, -7.5) << scenario.version;
        EXPECT_FALSE(database->lookups().songRecord(songs[1].id)->normalizationGainDb.has_value());
        database->read("note", [](SQLite::Database& db) {
            EXPECT_EQ(db.execAndGet("SELECT count(*) FROM schema_meta WHERE key = 'gains_rescaled'").getInt(), 0);
        });
    }
}

// The schema a migrated file ends with is the one a new library starts with, object for object.
TEST_F(LibraryMigrationTest, MigratedSchemaEqualsANewLibrarys)
{
    const auto schema = [](LibraryDatabase& database) { return database.read("schema", TestSupport::schemaObjects); };
    const auto fresh = schema(*LibraryDatabase::openInMemory());
    for (const std::size_t version : {9u, 19u}) {
        QFile::remove(path);
        TestSupport::createLibraryDatabase(path, version, fillRows);
        auto migrated = LibraryDatabase::open(path);
        while (migrated->doNextDeferredWork()) {
        }
        EXPECT_EQ(schema(*migrated), fresh) << version;
    }
}

// Rescaling the gains draws a new change stamp, as any write of song rows does, and leaves a library
// without gains as it was.
TEST_F(LibraryMigrationTest, RescalingGainsDrawsANewStampOnlyWhenAGainMoved)
{
    for (const bool withGain : {true, false}) {
        QFile::remove(path);
        std::string before;
        TestSupport::createLibraryDatabase(path, 19, [&](SQLite::Database& db) {
            TestSupport::insertSongRecords(db, TestSupport::syntheticSongRecords(3, 5));
            db.exec(withGain ? "UPDATE songs SET normalization_gain_db = 1.5" : "UPDATE songs SET normalization_gain_db = NULL");
            before = db.execAndGet("SELECT stamp FROM song_change_stamp").getString();
        });
        auto database = LibraryDatabase::open(path);
        const std::string after = database->read("stamp", [](SQLite::Database& db) {
            return db.execAndGet("SELECT stamp FROM song_change_stamp").getString();
        });
        EXPECT_EQ(after != before, withGain);
    }
}

// A file whose sortable titles follow another language than the one in use gets its title order keys
// built by the open, and ends with titles and keys of the language in use, as a new library has them.
TEST_F(LibraryMigrationTest, OrderKeysBuiltByTheOpenFollowTheLanguageInUse)
{
    VeskKitCore::LocalizedPrefixes::setLanguageCodeForTesting(QStringLiteral("es"));
    TestSupport::createLibraryDatabase(path, 10, [](SQLite::Database& db) {
        db.exec("INSERT INTO songs (id, asset_url, title, date_added, date_imported) VALUES "
                "('a', 'file:///a', 'La Bamba', '2024-01-01 00:00:00.000', '2024-01-01 00:00:00.000'), "
                "('k', 'file:///k', 'Kilo', '2024-01-01 00:00:00.000', '2024-01-01 00:00:00.000')");
    });
    VeskKitCore::LocalizedPrefixes::setLanguageCodeForTesting(QStringLiteral("en"));
    auto database = LibraryDatabase::open(path);
    while (database->doNextDeferredWork()) {
    }
    database->read("check", [](SQLite::Database& db) {
        EXPECT_EQ(db.execAndGet("SELECT sortable_title FROM songs WHERE id = 'a'").getString(), "La Bamba");
        EXPECT_EQ(db.execAndGet("SELECT count(*) FROM songs WHERE " + LibrarySchema::derivedColumnsDiffer("")).getInt(), 0);
        EXPECT_EQ(db.execAndGet("SELECT group_concat(id, '') FROM (SELECT id FROM songs ORDER BY title_order_key)").getString(),
                  "ka");
    });
}

// An album title stored as bytes that are not UTF-8 made the note of its group empty, and the write
// that stored it was refused; after the upgrade it is written, its group noted as the groupings read it.
TEST_F(LibraryMigrationTest, AnAlbumTitleOfAnyBytesIsWrittenAfterTheUpgrade)
{
    const char* const insert = "INSERT INTO songs (id, asset_url, filename, album_title, date_added, date_imported) "
                               "VALUES ('b', 'file:///b', 'b', x'FF41', '2024', '2024')";
    TestSupport::createLibraryDatabase(path, 21, [&](SQLite::Database& db) { EXPECT_THROW(db.exec(insert), SQLite::Exception); });
    auto database = LibraryDatabase::open(path);
    database->write("insert", [&](SQLite::Database& db) { db.exec(insert); });
    database->read("check", [](SQLite::Database& db) {
        EXPECT_EQ(db.execAndGet("SELECT name FROM stored_group_changes WHERE kind = 0").getString(),
                  QStringLiteral("\uFFFDa").toStdString());
    });
}

// The notes of changed groups a library holds are kept, and found by kind and name through one index
// once the open's deferred work is done.
TEST_F(LibraryMigrationTest, GroupChangeNotesAreIndexedByKindAndName)
{
    const auto migration =
        std::ranges::find(LibrarySchema::migrationIdentifiers, std::string_view("v23_stored_group_change_names"));
    ASSERT_NE(migration, LibrarySchema::migrationIdentifiers.end());
    const std::string notes = "SELECT group_concat(kind || ':' || name, '|') FROM (SELECT kind, name FROM "
                              "stored_group_changes ORDER BY seq)";
    std::string before;
    TestSupport::createLibraryDatabase(path, std::size_t(migration - LibrarySchema::migrationIdentifiers.begin()),
                                       [&](SQLite::Database& db) {
                                           fillRows(db);
                                           before = db.execAndGet(notes).getString();
                                       });
    ASSERT_FALSE(before.empty());
    auto database = LibraryDatabase::open(path);
    while (database->doNextDeferredWork()) {
    }
    database->read("check", [&](SQLite::Database& db) {
        EXPECT_EQ(db.execAndGet(notes).getString(), before);
        SQLite::Statement indexes(db, "SELECT group_concat(name) FROM sqlite_master WHERE type = 'index' AND "
                                      "tbl_name = 'stored_group_changes'");
        indexes.executeStep();
        EXPECT_EQ(indexes.getColumn(0).getString(), "idx_stored_group_changes_name");
        SQLite::Statement plan(db, "EXPLAIN QUERY PLAN SELECT 1 FROM stored_group_changes WHERE kind = 0 AND "
                                   "name = 'x'");
        std::string details;
        while (plan.executeStep())
            details += plan.getColumn(3).getString();
        EXPECT_NE(details.find("idx_stored_group_changes_name (kind=? AND name=?)"), std::string::npos) << details;
    });
}

INSTANTIATE_TEST_SUITE_P(EveryVersion, LibraryMigrationTest,
                         ::testing::Range<std::size_t>(0, LibrarySchema::migrationIdentifiers.size()));

class FailingMigrationTest : public ::testing::TestWithParam<std::size_t> {
protected:
    TestSupport::TemporaryHome home;
    const QString path = home.path() + QStringLiteral("/Tolva Library.sqlite");

    QByteArray fileBytes() const
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    std::set<std::string> appliedOnDisk() const
    {
        SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READONLY);
        return DatabaseMigrator::appliedIdentifiers(db);
    }
};

// A row that breaks a foreign key makes the next migration's check fail: the open reports
// migrationFailed and the file is left byte for byte as it was.
TEST_P(FailingMigrationTest, ForeignKeyViolationLeavesTheFileAsItWas)
{
    const std::size_t version = GetParam();
    TestSupport::createLibraryDatabase(path, version, [](SQLite::Database& db) {
        fillRows(db);
        db.exec("PRAGMA foreign_keys = OFF");
        db.exec("INSERT INTO lyrics (song_id, plain, last_modified) VALUES ('no such song', 'x', "
                "'2024-01-01 00:00:00.000')");
    });
    const QByteArray bytesBefore = fileBytes();
    const auto appliedBefore = appliedOnDisk();

    try {
        LibraryDatabase::open(path);
        FAIL() << "the open succeeded";
    } catch (const LibraryDatabase::OpenError& error) {
        EXPECT_EQ(error.code(), LibraryDatabase::OpenErrorCode::migrationFailed);
        try {
            std::rethrow_exception(error.underlying());
        } catch (const MigrationError& cause) {
            EXPECT_EQ(cause.code(), MigrationErrorCode::foreignKeyViolation);
            EXPECT_EQ(cause.identifier(), LibrarySchema::migrationIdentifiers[version]);
        }
    }
    EXPECT_EQ(fileBytes(), bytesBefore);
    EXPECT_EQ(appliedOnDisk(), appliedBefore);
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")) && QFile(path + QStringLiteral("-wal")).size() > 0);
}

INSTANTIATE_TEST_SUITE_P(SeveralVersions, FailingMigrationTest, ::testing::Values(2, 5, 8));

// An object that a pending migration creates, already present without its record, fails that
// migration with SQLite's own error; the migrations before it stay applied.
TEST_F(FailingMigrationTest, ExistingObjectFailsTheMigrationThatCreatesIt)
{
    TestSupport::createLibraryDatabase(path, 6, [](SQLite::Database& db) {
        db.exec("CREATE TABLE field_versions (song_id TEXT)");
    });

    try {
        LibraryDatabase::open(path);
        FAIL() << "the open succeeded";
    } catch (const LibraryDatabase::OpenError& error) {
        EXPECT_EQ(error.code(), LibraryDatabase::OpenErrorCode::migrationFailed);
        EXPECT_TRUE(error.message().contains(QStringLiteral("already exists"))) << error.message().toStdString();
        try {
            std::rethrow_exception(error.underlying());
        } catch (const MigrationError& cause) {
            EXPECT_EQ(cause.identifier(), "v9_sync_scaffolding");
            EXPECT_EQ(cause.sqliteResultCode(), SQLITE_ERROR);
        }
    }
    const auto applied = appliedOnDisk();
    EXPECT_EQ(applied.size(), 8u);
    EXPECT_FALSE(applied.count("v9_sync_scaffolding"));
}

} // namespace
