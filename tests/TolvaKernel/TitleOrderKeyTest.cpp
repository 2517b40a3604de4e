// Title order keys never fall behind their texts or collation, and are rebuilt when the language changes.
#include "LibraryQueryFixture.h"

#include "TolvaKernel/LibraryDatabase/DerivedColumnPass.h"
#include "TolvaKernel/LibraryDatabase/LibrarySchema.h"
#include "TolvaKernel/LibraryDatabase/TitleOrderKeyFill.h"

#include "Support/SyntheticLibrary.h"

#include "VeskKitCore/Text/LocalizedPrefixes.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace Tolva;
using TestSupport::TestSong;

namespace {

// The title listing reads each song's place from a key stored with the song; these check that the
// stored keys never fall behind the texts and the collation they come from.
class TitleOrderKeyTest : public TestSupport::LibraryQueryTest {
protected:
    static std::vector<QString> order(LibraryDatabase& db)
    {
        std::vector<QString> ids;
        for (const auto& key : db.browse().songSortKeys())
            ids.push_back(key.id);
        return ids;
    }

    static void run(LibraryDatabase& db, const std::string& sql)
    {
        db.write("test statement", [&](SQLite::Database& connection) { connection.exec(sql); });
    }

    QString path() const { return home.path() + QStringLiteral("/Tolva Library.sqlite"); }
};

TEST_F(TitleOrderKeyTest, KeysFollowEveryTextTheyAreMadeOf)
{
    struct Case {
        const char* edit;
        std::vector<QString> order;
    };
    // Before each edit: "Other" first, then the three "Same" songs by artist ("b" has only a track
    // artist), then album.
    const std::vector<Case> cases = {
        {"UPDATE songs SET title = 'Aaa' WHERE id = 'b'", {"b", "d", "a", "c"}},
        {"UPDATE songs SET artist_name = 'Alpha' WHERE id = 'b'", {"d", "b", "a", "c"}},
        {"UPDATE songs SET album_artist_name = 'Zulu' WHERE id = 'a'", {"d", "c", "b", "a"}},
        {"UPDATE songs SET album_title = 'Zz' WHERE id = 'a'", {"d", "c", "a", "b"}},
        {"UPDATE songs SET album_artist_name = NULL WHERE id = 'c'", {"d", "a", "b", "c"}},
        {"UPDATE songs SET sortable_title = 'Aaa' WHERE id = 'c'", {"c", "d", "a", "b"}},
        {"UPDATE songs SET title = 'The Zed' WHERE id = 'd'", {"a", "c", "b", "d"}},
    };
    for (const Case& edit : cases) {
        database = LibraryDatabase::openInMemory();
        add(TestSong("a").title("Same").albumArtist("Beta"));
        add(TestSong("b").title("Same").artist("Gamma"));
        add(TestSong("c").title("Same").albumArtist("Beta").artist("Yod").album("Zed"));
        add(TestSong("d").title("Other"));
        ASSERT_EQ(order(*database), (std::vector<QString>{"d", "a", "c", "b"}));
        run(*database, edit.edit);
        EXPECT_EQ(order(*database), edit.order) << edit.edit;
    }
}

// The library's own save computes the derived columns in its insert; any other insert leaves them to a
// trigger. Either way, and after saving a song again or retitling it, they are what the texts give.
TEST_F(TitleOrderKeyTest, DerivedColumnsAreTheSameWhicheverWayARowIsWritten)
{
    const auto derivedColumnsAreCurrent = [&] {
        bool current = false;
        database->write("compare", [&](SQLite::Database& db) {
            SQLite::Statement stale(db, "SELECT COUNT(*) FROM songs WHERE (" + LibrarySchema::derivedColumnNames() +
                                            ") IS NOT (" + LibrarySchema::derivedColumnValues("") + ")");
            current = stale.executeStep() && stale.getColumn(0).getInt() == 0;
        });
        return current;
    };
    add(TestSong("raw").title("The Raw One").artist("Gamma"));
    database->writes().saveSongRecords({TestSong("saved").title("Saved Song").albumArtist("Beta").album("Alb").record(),
                                           TestSong("blank").record()});
    EXPECT_TRUE(derivedColumnsAreCurrent());
    EXPECT_EQ(order(*database), (std::vector<QString>{"blank", "raw", "saved"}));

    // Saved again unchanged, then retitled, then with another album artist.
    database->writes().saveSongRecords({TestSong("saved").title("Saved Song").albumArtist("Beta").album("Alb").record()});
    EXPECT_TRUE(derivedColumnsAreCurrent());
    database->writes().saveSongRecords({TestSong("saved").title("Early Song").albumArtist("Beta").album("Alb").record()});
    EXPECT_TRUE(derivedColumnsAreCurrent());
    EXPECT_EQ(order(*database), (std::vector<QString>{"blank", "saved", "raw"}));
    run(*database, "UPDATE songs SET album_artist_name = 'Alpha', title = 'Raw' WHERE id = 'raw'");
    EXPECT_TRUE(derivedColumnsAreCurrent());
}

TEST_F(TitleOrderKeyTest, SongsWithEqualKeysKeepTheirTableOrder)
{
    add(TestSong("z").title("Echo").album("One"));
    add(TestSong("m").title("echo").album("one"));
    add(TestSong("a").title("ECHO").album("ONE"));
    EXPECT_EQ(order(*database), (std::vector<QString>{"z", "m", "a"}));
}

TEST_F(TitleOrderKeyTest, AnOpenUnderAnotherLanguageOrCollationRebuildsTheKeys)
{
    run(*LibraryDatabase::open(path()),
        "INSERT INTO songs (id, asset_url, title, date_added, date_imported) VALUES "
        "('a', 'file:///a', 'La Bamba', '2024-01-01 00:00:00.000', '2024-01-01 00:00:00.000'), "
        "('k', 'file:///k', 'Kilo', '2024-01-01 00:00:00.000', '2024-01-01 00:00:00.000')");
    EXPECT_EQ(order(*LibraryDatabase::open(path())), (std::vector<QString>{"k", "a"}));

    VeskKitCore::LocalizedPrefixes::setLanguageCodeForTesting(QStringLiteral("es"));
    EXPECT_EQ(order(*LibraryDatabase::open(path())), (std::vector<QString>{"a", "k"}));
    VeskKitCore::LocalizedPrefixes::setLanguageCodeForTesting(QStringLiteral("en"));
    EXPECT_EQ(order(*LibraryDatabase::open(path())), (std::vector<QString>{"k", "a"}));

    // Keys written under a collation that is no longer the one in use.
    run(*LibraryDatabase::open(path()), "UPDATE songs SET title_order_key = CASE id WHEN 'a' THEN x'01' ELSE x'02' END;"
                                        "UPDATE schema_meta SET value = 'another collation' WHERE key = 'sort_prefixes'");
    EXPECT_EQ(order(*LibraryDatabase::open(path())), (std::vector<QString>{"k", "a"}));
}

TEST_F(TitleOrderKeyTest, AnOlderLibraryGetsItsKeysWhenOpened)
{
    const std::vector<SongRecord> songs = {TestSong("z").title("Zed").record(),
                                           TestSong("the").title("The Apple").record(),
                                           TestSong("m").title("Mid").albumArtist("B").record(),
                                           TestSong("m2").title("mid").albumArtist("A").record()};
    TestSupport::createLibraryDatabase(path(), 10, [&](SQLite::Database& db) { TestSupport::insertSongRecords(db, songs); });
    EXPECT_EQ(order(*LibraryDatabase::open(path())), (std::vector<QString>{"the", "m2", "m", "z"}));
}

// An upgrade stores its songs' keys after the open, a slice at a time. Meanwhile the title listing, and
// the keys read to place songs in it, answer as they do once every key is stored, through writes of
// songs on either side of the slices done and an open that goes on where the last one stopped.
TEST_F(TitleOrderKeyTest, WhileKeysWaitTheListingAnswersAsOnceStored)
{
    auto songs = TestSupport::syntheticSongRecords(300, 5);
    songs.push_back(TestSong("the").title("The Apple").record());
    songs.push_back(TestSong("late").title("Zzz").record());
    // Equal keys, listed in table order whichever way the listing is sorted.
    songs.push_back(TestSong("tie-z").title("Echo").album("One").record());
    songs.push_back(TestSong("tie-a").title("echo").album("one").record());
    TestSupport::createLibraryDatabase(path(), 10, [&](SQLite::Database& db) { TestSupport::insertSongRecords(db, songs); });
    database = LibraryDatabase::open(path());
    const auto storeSlice = [&](int rows) {
        database->write("slice", [&](SQLite::Database& db) { TitleOrderKeyFill::fillNext(db, rows); });
    };
    const auto placedKeys = [&] {
        std::vector<QByteArray> keys;
        database->browse().placeSongs({songs[0].id, QStringLiteral("the"), QStringLiteral("late")},
                                      [&](std::vector<BrowseQueries::PlacedSongKey> placed, const auto& orderKeyOf) {
                                          for (const auto& song : placed)
                                              keys.push_back(orderKeyOf(song.song.rowid) + "|" + song.orderKey);
                                      });
        std::sort(keys.begin(), keys.end());
        return keys;
    };
    storeSlice(100);
    run(*database, "UPDATE songs SET title = 'Aardvark' WHERE id = 'late';"
                   "UPDATE songs SET title = 'Zulu' WHERE rowid = (SELECT MIN(rowid) FROM songs);"
                   "DELETE FROM songs WHERE rowid % 50 = 0;");
    add(TestSong("new").title("Middle"));
    database.reset();
    database = LibraryDatabase::open(path());
    storeSlice(120);
    database->read("waiting", [](SQLite::Database& db) { EXPECT_TRUE(TitleOrderKeyFill::pending(db)); });
    const auto listedWhileWaiting = database->browse().songSortKeys();
    const auto placedWhileWaiting = placedKeys();

    while (database->doNextDeferredWork()) {
    }
    database->read("stored", [](SQLite::Database& db) {
        EXPECT_FALSE(TitleOrderKeyFill::pending(db));
        EXPECT_EQ(db.execAndGet("SELECT count(*) FROM songs WHERE " + LibrarySchema::derivedColumnsDiffer("")).getInt(), 0);
    });
    EXPECT_EQ(database->browse().songSortKeys(), listedWhileWaiting);
    EXPECT_EQ(placedKeys(), placedWhileWaiting);
    const auto place = [&](const char* id) {
        return std::find_if(listedWhileWaiting.begin(), listedWhileWaiting.end(),
                            [&](const auto& song) { return song.id == QLatin1String(id); });
    };
    EXPECT_LT(place("late"), place("the"));
    EXPECT_EQ(place("tie-z") + 1, place("tie-a"));
    EXPECT_EQ(qint64(listedWhileWaiting.size()), database->utility().songCount());
}

// The keys an upgrade computes away from SQL are the ones the SQL function gives, whatever the texts are
// stored as: absent, text of any script, or bytes that are or are not UTF-8.
TEST_F(TitleOrderKeyTest, KeysAnUpgradeBuildsAreTheSQLFunctionsKeys)
{
    TestSupport::createLibraryDatabase(path(), 10, [](SQLite::Database& db) {
        db.exec("INSERT INTO songs (id, asset_url, title, artist_name, album_artist_name, album_title, date_added, "
                "date_imported) VALUES "
                "('plain', 'file:///1', 'The Apple', 'Ann', NULL, 'Pie', '2024', '2024'), "
                "('none', 'file:///2', NULL, NULL, NULL, NULL, '2024', '2024'), "
                "('scripts', 'file:///3', 'Ωmega', 'Ärger', 'Кино', '東京', '2024', '2024'), "
                "('bytes', 'file:///4', 'Blob', x'C3A9', NULL, x'FF41', '2024', '2024'), "
                "('blank', 'file:///5', '', '', '', '', '2024', '2024')");
    });
    auto database = LibraryDatabase::open(path());
    while (database->doNextDeferredWork()) {
    }
    database->read("check", [](SQLite::Database& db) {
        EXPECT_EQ(db.execAndGet("SELECT count(*) FROM songs WHERE title_order_key IS NOT unicode_title_order_key("
                                "sortable_title, COALESCE(album_artist_name, artist_name, ''), "
                                "COALESCE(album_title, '')) OR length(title_order_key) = 0")
                      .getInt(),
                  0);
    });
}

// An open that finds no record of the language its derived columns were made under compares every song
// and rewrites those whose columns are not their texts', leaving the others be; a title stored as bytes
// is left to SQL, which may rewrite it with the values it has.
TEST_F(TitleOrderKeyTest, AnOpenRewritesOnlyTheDerivedColumnsThatDiffer)
{
    run(*LibraryDatabase::open(path()),
        "INSERT INTO songs (id, asset_url, title, album_title, date_added, date_imported) VALUES "
        "('kept', 'file:///1', 'The Kept', 'A', '2024', '2024'), "
        "('search', 'file:///2', 'Éclair', 'B', '2024', '2024'), "
        "('sort', 'file:///3', 'The Sort', 'C', '2024', '2024'), "
        "('key', 'file:///4', 'Key', 'D', '2024', '2024'), "
        "('bytes', 'file:///5', 'Bytes', 'E', '2024', '2024');"
        "UPDATE songs SET searchable_string = 'eclair?' WHERE id = 'search';"
        "UPDATE songs SET sortable_title = 'The Sort' WHERE id = 'sort';"
        "UPDATE songs SET title_order_key = x'00' WHERE id = 'key';"
        "UPDATE songs SET title = CAST('Bytes' AS BLOB) WHERE id = 'bytes';"
        "DELETE FROM schema_meta WHERE key = 'sort_prefixes';"
        "CREATE TABLE rewritten (id TEXT);"
        "CREATE TRIGGER note_rewrite AFTER UPDATE ON songs BEGIN INSERT INTO rewritten VALUES (NEW.id); END;");
    auto database = LibraryDatabase::open(path());
    database->read("check", [](SQLite::Database& db) {
        EXPECT_EQ(db.execAndGet("SELECT count(*) FROM songs WHERE " + LibrarySchema::derivedColumnsDiffer("")).getInt(), 0);
        EXPECT_EQ(db.execAndGet("SELECT group_concat(id, ' ') FROM (SELECT DISTINCT id FROM rewritten WHERE id != 'bytes' ORDER BY id)")
                      .getString(),
                  "key search sort");
    });
}

// The copies the search keeps beside the library hold no order key: a pass that stores keys alone (as
// the fill after an upgrade does) keeps the song change stamp, one that rewrites a searched text draws
// a new one.
TEST_F(TitleOrderKeyTest, StoringOrderKeysAloneKeepsTheSongChangeStamp)
{
    const struct {
        const char* what;
        const char* edit;
        bool stampKept;
    } cases[] = {
        {"nothing differs", "SELECT 1", true},
        {"order keys alone", "UPDATE songs SET title_order_key = x'00'", true},
        {"a searched text", "UPDATE songs SET title_order_key = x'00'; UPDATE songs SET searchable_string = 'stale' WHERE id = 'b'",
         false},
    };
    for (const auto& c : cases) {
        database = LibraryDatabase::openInMemory();
        add(TestSong("a").title("Apple"));
        add(TestSong("b").title("Banana"));
        run(*database, c.edit);
        const auto stamp = [&] {
            return database->read("stamp", [](SQLite::Database& db) {
                return db.execAndGet("SELECT stamp FROM song_change_stamp").getInt64();
            });
        };
        const auto before = stamp();
        database->write("rewrite", [](SQLite::Database& db) { DerivedColumnPass::rewriteWhereDiffer(db); });
        EXPECT_EQ(stamp() == before, c.stampKept) << c.what;
        database->read("check", [&](SQLite::Database& db) {
            EXPECT_EQ(db.execAndGet("SELECT count(*) FROM songs WHERE " + LibrarySchema::derivedColumnsDiffer("")).getInt(), 0)
                << c.what;
        });
    }
}

} // namespace
