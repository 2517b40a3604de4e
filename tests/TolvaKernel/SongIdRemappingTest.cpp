// Re-keying a song moves every row that refers to it, in tables added later too; a failure leaves all as it was.
#include "LibraryRowsFixture.h"

#include <QTemporaryDir>

#include <set>

using namespace Tolva;
using LibraryRowsTesting::LibraryRowsTest;

namespace {

// Gives songs new ids through database->remapping() and checks that the rows pointing at them
// follow. Most tests store songs, add one row per dependent table with addEveryDependentRow,
// re-key, and then compare rowsReferring for the old and the new id. Pairs of ids can be passed
// directly, or be worked out from files found in a subfolder. Pairs that cannot apply are skipped,
// while an error undoes the whole call.
class SongIdRemappingTest : public LibraryRowsTest {
protected:
    // One row in every table that refers to songs(id), sync and flag tables included.
    void addEveryDependentRow(const std::string& id)
    {
        // The id is pasted into the SQL as it stands, so it must not contain a single quote. The
        // song has to be stored before its rows are added.
        const std::string q = "'" + id + "'";
        // Eleven inserts, of which the one into playlists does not refer to a song, so each id
        // gets ten referring rows. That playlist is shared and has to exist before its entry; OR
        // IGNORE lets the method run for a second song.
        execute("INSERT INTO user_metadata (song_id, is_favorite, last_modified) VALUES (" + q + ", 1, 'x');"
                "INSERT INTO lyrics (song_id, plain, last_modified) VALUES (" + q + ", 'words', 'x');"
                "INSERT INTO play_events (song_id, timestamp, listen_duration, completed) VALUES (" + q + ", 'x', 3, 1);"
                "INSERT INTO listening_stats (song_id, total_listen_time, last_updated) VALUES (" + q + ", 30, 'x');"
                "INSERT OR IGNORE INTO playlists (id, name, type, last_modified, order_index) VALUES ('p', 'P', 'user', 'x', 0);"
                "INSERT INTO playlist_songs (playlist_id, song_id, position) VALUES ('p', " + q + ", 0);"
                "INSERT INTO field_versions (song_id, field, modified_at, device_id) VALUES (" + q + ", 'isFavorite', 'x', 'd');"
                "INSERT INTO sync_provenance (source_key, song_id, delivered_at) VALUES ('peer', " + q + ", 'x');"
                "INSERT INTO sync_counter_baselines (source_key, song_id, play_count_sent) VALUES ('peer', " + q + ", 2);"
                "INSERT INTO folder_source_files (source_key, relative_path, file_size, song_id, pulled_at) VALUES ('folder', " + q +
                ", 4, " + q + ", 'x');"
                "INSERT INTO copied_files (source_path, file_size, modified_ns, song_id) VALUES ('/from/' || " + q + ", 4, 5, " + q + ");");
    }

    // Sums over the schema's own list of tables. With one row in each, anything below 10 means
    // that a table was missed.
    long long rowsReferring(const std::string& id) const
    {
        long long total = 0;
        for (const char* table : LibrarySchema::songReferencingTables)
            total += number(std::string("SELECT COUNT(*) FROM ") + table + " WHERE song_id = '" + id + "'");
        return total;
    }
};

TEST_F(SongIdRemappingTest, TheReferencingTablesComeFromTheSchema)
{
    // Here the references are read from the open database, and the result is held against the list
    // kept in LibrarySchema. A table present in only one of the two fails the test, which keeps
    // rowsReferring complete.
    const auto references = database->read("test", [](SQLite::Database& db) { return SongIdRemapping::songReferences(db); });
    std::set<std::string> tables;
    for (const auto& reference : references) {
        EXPECT_EQ(reference.column, "song_id");
        tables.insert(reference.table);
    }
    EXPECT_EQ(tables, std::set<std::string>(LibrarySchema::songReferencingTables.begin(),
                                            LibrarySchema::songReferencingTables.end()));
}

TEST_F(SongIdRemappingTest, ReKeyingMovesEveryReferringRowIncludingSyncAndFlagTables)
{
    addSongs({QStringLiteral("a"), QStringLiteral("other")});
    addEveryDependentRow("a");
    ASSERT_EQ(rowsReferring("a"), 10);

    // The result counts songs, not rows: 1, though ten rows moved with it.
    EXPECT_EQ(database->remapping().remapSongIDs({{QStringLiteral("a"), QStringLiteral("b")}}), 1);

    EXPECT_EQ(rowsReferring("a"), 0);
    EXPECT_EQ(rowsReferring("b"), 10);
    EXPECT_FALSE(database->lookups().songExists(QStringLiteral("a")));
    const auto moved = database->lookups().songRecord(QStringLiteral("b"));
    ASSERT_TRUE(moved);
    // The filename follows the new id, but the asset URL still points to the old place, as
    // re-keying does not move the file.
    EXPECT_EQ(moved->filename, QStringLiteral("b"));
    EXPECT_EQ(moved->assetURL, QStringLiteral("file:///nowhere/a"));
    EXPECT_EQ(number("PRAGMA foreign_key_check"), -1);
}

TEST_F(SongIdRemappingTest, ATableAddedLaterIsRepointedToo)
{
    addSongs({QStringLiteral("a")});
    // The table is not in the schema's list and its column is not called song_id, so it can only
    // be found through its foreign key.
    execute("CREATE TABLE later_refs (owner TEXT REFERENCES songs(id)); INSERT INTO later_refs VALUES ('a')");
    EXPECT_EQ(database->remapping().remapSongIDs({{QStringLiteral("a"), QStringLiteral("b")}}), 1);
    EXPECT_EQ(text("SELECT owner FROM later_refs"), "b");
}

TEST_F(SongIdRemappingTest, PairsThatCannotApplyAreSkipped)
{
    addSongs({QStringLiteral("a"), QStringLiteral("taken")});
    addEveryDependentRow("a");
    takeStatements();
    // An empty list must not touch the database at all, not even to open a transaction.
    EXPECT_EQ(database->remapping().remapSongIDs({}), 0);
    EXPECT_TRUE(takeStatements().empty());

    // The four reasons to skip a pair: the new id equals the old one, the new id is empty, the old
    // id is unknown, or the new id already belongs to another song.
    EXPECT_EQ(database->remapping().remapSongIDs({{QStringLiteral("a"), QStringLiteral("a")},
                                      {QStringLiteral("a"), QString()},
                                      {QStringLiteral("missing"), QStringLiteral("c")},
                                      {QStringLiteral("a"), QStringLiteral("taken")}}),
              0);
    EXPECT_EQ(database->lookups().allSongIDs(), (std::vector<QString>{QStringLiteral("a"), QStringLiteral("taken")}));
    EXPECT_EQ(rowsReferring("a"), 10);
}

TEST_F(SongIdRemappingTest, PairsApplyOneAfterAnother)
{
    addSongs({QStringLiteral("a")});
    addEveryDependentRow("a");
    // The second pair starts from "b", which exists only once the first has been applied. Both
    // count, so the result is 2 for a single song.
    EXPECT_EQ(database->remapping().remapSongIDs({{QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("b"), QStringLiteral("c")}}),
              2);
    EXPECT_EQ(database->lookups().allSongIDs(), std::vector<QString>{QStringLiteral("c")});
    EXPECT_EQ(rowsReferring("c"), 10);
}

TEST_F(SongIdRemappingTest, AFailingReKeyLeavesEverythingAsItWas)
{
    addSongs({QStringLiteral("a"), QStringLiteral("b")});
    addEveryDependentRow("a");
    addEveryDependentRow("b");
    // The trigger refuses the lyrics update for "b", after the pair for "a" has already gone
    // through. Being TEMP, it belongs to this connection and is not stored with the library.
    execute("CREATE TEMP TRIGGER refuse_b BEFORE UPDATE ON main.lyrics WHEN OLD.song_id = 'b' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // Caught by hand and not with EXPECT_THROW, so that the operation named in the error can be
    // checked.
    try {
        database->remapping().remapSongIDs({{QStringLiteral("a"), QStringLiteral("a2")}, {QStringLiteral("b"), QStringLiteral("b2")}});
        ADD_FAILURE() << "the re-key did not fail";
    } catch (const LibraryDatabaseError& error) {
        EXPECT_EQ(error.operation(), QStringLiteral("remapSongIDs"));
    }
    EXPECT_EQ(database->lookups().allSongIDs(), (std::vector<QString>{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(rowsReferring("a"), 10);
    EXPECT_EQ(rowsReferring("b"), 10);
    // The first pair had succeeded by itself, so no rows under "a2" shows that it was undone
    // together with the second.
    EXPECT_EQ(rowsReferring("a2"), 0);
}

TEST_F(SongIdRemappingTest, MovedFilesAreReKeyedIntoTheSubfolderWhenFoundThere)
{
    QTemporaryDir folder;
    const QString sub = QStringLiteral("Old Tolva Folder");
    touch(folder.path() + QStringLiteral("/Old Tolva Folder/Artists/A/x.mp3"));
    touch(folder.path() + QStringLiteral("/Old Tolva Folder/abs.mp3"));
    touch(folder.path() + QStringLiteral("/escaped.mp3"));
    touch(folder.path() + QStringLiteral("/Old Tolva Folder/sys.mp3"));
    touch(folder.path() + QStringLiteral("/Old Tolva Folder/renamed.mp3"));
    touch(folder.path() + QStringLiteral("/Old Tolva Folder/file:/x.mp3"));
    auto relative = songRecord(QStringLiteral("Artists/A/x.mp3"));
    auto absent = songRecord(QStringLiteral("y.mp3"));
    auto absolute = songRecord(QStringLiteral("/abs.mp3"));
    auto url = songRecord(QStringLiteral("file:///x.mp3"));
    auto escaping = songRecord(QStringLiteral("../escaped.mp3"));
    auto system = songRecord(QStringLiteral("sys.mp3"));
    system.isSystemLibraryItem = true;
    // The file exists, but the record's filename is not its id, and such a song keeps its id.
    auto differing = songRecord(QStringLiteral("renamed.mp3"));
    differing.filename = QStringLiteral("other.mp3");
    database->writes().saveSongRecords({relative, absent, absolute, url, escaping, system, differing});
    addEveryDependentRow("Artists/A/x.mp3");

    // Of the seven songs only "Artists/A/x.mp3" qualifies: a relative id that stays inside the
    // subfolder, equals the filename, is no system item and has its file there.
    EXPECT_EQ(database->remapping().remapSongIDsIntoSubfolder(sub, QUrl::fromLocalFile(folder.path())), 1);

    EXPECT_EQ(rowsReferring("Old Tolva Folder/Artists/A/x.mp3"), 10);
    EXPECT_EQ(database->lookups().allSongIDs(),
              (std::vector<QString>{QStringLiteral("../escaped.mp3"), QStringLiteral("/abs.mp3"),
                                    QStringLiteral("Old Tolva Folder/Artists/A/x.mp3"), QStringLiteral("file:///x.mp3"),
                                    QStringLiteral("renamed.mp3"), QStringLiteral("sys.mp3"), QStringLiteral("y.mp3")}));
    // Nothing left to move: no write at all.
    takeStatements();
    // The moved song is now looked for in a subfolder within the subfolder, where there is no
    // file, so a second run changes nothing.
    EXPECT_EQ(database->remapping().remapSongIDsIntoSubfolder(sub, QUrl::fromLocalFile(folder.path())), 0);
    EXPECT_TRUE(takeStatements("UPDATE").empty());
}

TEST_F(SongIdRemappingTest, UnsafeSubfolderNamesAreRefused)
{
    QTemporaryDir folder;
    // Empty, a parent step, an absolute path, a path that climbs out midway, and one with a NUL
    // inside. The length 5 is needed to keep the NUL and the "x" after it; without it the text
    // would end at "nul".
    for (const QString& name : {QString(), QStringLiteral(".."), QStringLiteral("/etc"), QStringLiteral("a/../../b"),
                                QString::fromUtf16(u"nul\0x", 5)}) {
        // Adds the name to the message of a failed check, as all five run through the same lines.
        SCOPED_TRACE(name.toStdString());
        try {
            database->remapping().remapSongIDsIntoSubfolder(name, QUrl::fromLocalFile(folder.path()));
            ADD_FAILURE() << "an unsafe subfolder name was accepted";
        } catch (const LibraryDatabaseError& error) {
            EXPECT_EQ(error.code(), LibraryDatabaseErrorCode::invalidArgument);
        }
    }
    // The name is fine here; the call fails because the folder is not a local file URL.
    EXPECT_THROW(database->remapping().remapSongIDsIntoSubfolder(QStringLiteral("Old"), QUrl(QStringLiteral("https://host/x"))),
                 LibraryDatabaseError);
}

} // namespace
