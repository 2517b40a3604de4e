// Counts and ready-made lists agree with their listings and honour visibility and user state.
#include "LibraryQueryFixture.h"

#include "Support/SyntheticLibrary.h"

#include "TolvaKernel/LibraryDatabase/CatalogueQuery.h"
#include "TolvaKernel/LibraryDatabase/GroupingSQL.h"
#include "TolvaKernel/LibraryDatabase/SongTallySchema.h"

#include "TolvaModel/Library/EntityStrings.h"

#include <functional>

using namespace Tolva;
using TestSupport::TestSong;

namespace {

// Builds small libraries through the fixture's helpers and compares the utility queries with
// figures worked out by hand, with other listings of the same library, or with plain SQL
// definitions.
class UtilityQueriesTest : public TestSupport::LibraryQueryTest {
protected:
    // A small library with every kind of user state.
    void addMixedLibrary()
    {
        // Visible play time comes from this song and from "liked", "skipped" and "comp": 100 + 50
        // + 10 + 5 = 165. The 25 seconds of "hidden" stay out.
        add(TestSong("plain").title("Plain").album("A").albumArtist("X").genre("Rock").composer("C").year(1999)
                .duration(100).fileSize(1000));
        add(TestSong("liked").title("Liked").album("A").albumArtist("X").genre("rock").year(2001).duration(50));
        // A year of 0 counts as no year, so the library has two years, 1999 and 2001. The 500
        // bytes do count although the song is hidden: 1000 + 500 = 1500.
        add(TestSong("hidden").title("Hidden").album("B").albumArtist("Y").year(0).duration(25).fileSize(500));
        add(TestSong("skipped").title("Skipped").albumArtist("Y").duration(10));
        add(TestSong("comp").title("Comp").album("Mix").artist("Z").compilation().track(1).duration(5));
        // The one song that is not file based, which leaves 5 of the 6. It still counts as visible
        // and may be shuffled.
        add(TestSong("system").title("System").album("Mix").artist("X").compilation().track(2).systemLibraryItem());
        setMetadata("liked", {.favorite = true, .plays = 3, .lastPlayed = "2024-02-01 10:00:00.000"});
        // Hidden, yet a favourite with plays: it counts among the 2 favourites and adds its 2
        // plays to the total of 5, while the list of most played songs leaves it out.
        setMetadata("hidden", {.favorite = true, .hidden = true, .plays = 2, .skips = 1,
                               .lastPlayed = "2024-01-15 10:00:00.000"});
        setMetadata("skipped", {.skipWhenShuffling = true, .skips = 4});
        // Gives "plain" a row of user data with nothing set, while "comp" and "system" have no row
        // at all. Both states must read as visible, not favourite and never played.
        setMetadata("plain", {});
    }
};

TEST_F(UtilityQueriesTest, CountsAndTotals)
{
    addMixedLibrary();
    // Holds pointers to member functions, so one table serves both the filled library and the
    // empty one.
    struct Case {
        const char* name;
        qint64 (UtilityQueries::*count)() const;
        qint64 expected;
    };
    // Hiding a song affects few of these figures. Album B is counted although its only song is
    // hidden, giving A, B and Mix, while the shuffle count drops both "hidden" and "skipped": 6 -
    // 2 = 4.
    const std::vector<Case> cases = {
        {"songCount", &UtilityQueries::songCount, 6},
        {"visibleSongCount", &UtilityQueries::visibleSongCount, 5},
        {"favoriteSongCount", &UtilityQueries::favoriteSongCount, 2},
        {"totalFileSize", &UtilityQueries::totalFileSize, 1500},
        {"fileBasedSongCount", &UtilityQueries::fileBasedSongCount, 5},
        {"albumCount", &UtilityQueries::albumCount, 3},
        {"artistCount", &UtilityQueries::artistCount, 2}, // X and Y; Z is on compilations only
        {"genreCount", &UtilityQueries::genreCount, 2},  // "Rock" and "rock"
        {"composerCount", &UtilityQueries::composerCount, 1},
        {"yearCount", &UtilityQueries::yearCount, 2},
        {"hiddenSongCount", &UtilityQueries::hiddenSongCount, 1},
        {"skipWhenShufflingCount", &UtilityQueries::skipWhenShufflingCount, 1},
        {"totalPlayCount", &UtilityQueries::totalPlayCount, 5},
        {"playedSongCount", &UtilityQueries::playedSongCount, 2},
        {"shuffleEligibleSongCount", &UtilityQueries::shuffleEligibleSongCount, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ((database->utility().*c.count)(), c.expected) << c.name;
    // Stands outside the table because it returns a double, which the member pointer type there
    // does not fit.
    EXPECT_DOUBLE_EQ(database->utility().visibleTotalDuration(), 165.0);

    // Replaces the database with an empty one. The loops ask for database->utility() at each call,
    // so nothing keeps pointing into the old one.
    database = LibraryDatabase::openInMemory();
    for (const Case& c : cases)
        EXPECT_EQ((database->utility().*c.count)(), 0) << c.name << " of an empty library";
    EXPECT_DOUBLE_EQ(database->utility().visibleTotalDuration(), 0.0);
}

TEST_F(UtilityQueriesTest, AnyVisibleSongAgreesWithTheVisibleCount)
{
    // Each step adds to the library of the steps before it.
    struct Step {
        const char* what;
        std::function<void()> apply;
        bool visible;
    };
    // The order matters: with two hidden songs the answer must still be false, so finding some
    // song, or some row of user data, is not enough. The last song has no such row and must count
    // as visible.
    const std::vector<Step> steps = {
        {"an empty library", [] {}, false},
        {"one hidden song", [&] {
             add(TestSong("h1"));
             setMetadata("h1", {.hidden = true});
         }, false},
        {"a second hidden song", [&] {
             add(TestSong("h2"));
             setMetadata("h2", {.hidden = true});
         }, false},
        {"a song without user data", [&] { add(TestSong("bare")); }, true},
    };
    for (const Step& step : steps) {
        step.apply();
        EXPECT_EQ(database->utility().hasVisibleSong(), step.visible) << step.what;
        // Ties the yes-or-no answer to the count at each step, so the two cannot drift apart in
        // what they call visible.
        EXPECT_EQ(database->utility().hasVisibleSong(), database->utility().visibleSongCount() > 0) << step.what;
    }
    // Takes the library back from visible to not visible, the direction the steps above do not
    // cover. Here "bare" gets its first row of user data.
    setMetadata("bare", {.hidden = true});
    EXPECT_FALSE(database->utility().hasVisibleSong()) << "every song hidden";
}

TEST_F(UtilityQueriesTest, AlbumAndArtistCountsEqualTheirListings)
{
    add(TestSupport::syntheticSongRecords(1500, 7));
    // These two titles differ only in case, beyond ASCII as well. SQLite's built-in lower() folds
    // ASCII letters only, so a count or listing that relied on it would see two albums where the
    // others see one.
    add(TestSong("e1").album("ÉTÉ").albumArtist("Zaz"));
    add(TestSong("e2").album("été").albumArtist("Zaz"));
    // The album count is held against two listings, the grouped rows and the sorted keys, and the
    // artist count likewise. A change to the grouping rule in just one of these places makes them
    // disagree.
    EXPECT_EQ(database->utility().albumCount(), qint64(database->grouping().allAlbumRows().size()));
    EXPECT_EQ(database->utility().albumCount(), qint64(database->browse().albumKeysSortedByTitle().size()));
    EXPECT_EQ(database->utility().artistCount(), qint64(database->browse().artistNames().size()));
    EXPECT_EQ(database->utility().artistCount(), qint64(database->grouping().allArtistRows().size()));
}

// The counts kept between reads follow every change: each equals its definition in SQL after each step.
TEST_F(UtilityQueriesTest, KeptCountsFollowEveryChange)
{
    // Songs without an album title, whether NULL or empty, form no album. The key expression is
    // the one shared with the grouping code, so this definition follows any change to it.
    const std::string album = "SELECT COUNT(DISTINCT " + GroupingSQL::albumKey("") +
                              ") FROM songs WHERE album_title IS NOT NULL AND album_title != ''";
    // Resolves one name for each song, then counts only those among the valid artists. A name
    // found on compilations only, like Z in the mixed library, is thus left out.
    const std::string artist = "WITH " + std::string(GroupingSQL::validArtists) + ", resolved AS (SELECT DISTINCT " +
                               GroupingSQL::resolvedArtist("") + " AS name FROM songs) "
                               "SELECT COUNT(*) FROM resolved WHERE name IN (SELECT name FROM valid_artists)";
    // The outer join keeps songs that have no user data: their is_hidden comes out as NULL, and
    // COALESCE turns that into 0, which is visible. An inner join would lose them.
    const char* const visible = " FROM songs s LEFT JOIN user_metadata m ON m.song_id = s.id WHERE COALESCE(m.is_hidden, 0) = 0";
    struct Count {
        const char* name;
        std::function<double()> kept;
        std::string definition;
    };
    // Pairs each figure the library answers with SQL that works it out afresh. The "header"
    // entries read the same figures through totals(), which must agree with the single counts. All
    // go through double, so counts and seconds share one comparison.
    const std::vector<Count> counts = {
        {"visible songs", [&] { return database->utility().visibleSongCount(); }, std::string("SELECT COUNT(*)") + visible},
        {"visible seconds", [&] { return database->utility().visibleTotalDuration(); },
         std::string("SELECT TOTAL(s.playback_duration)") + visible},
        {"bytes", [&] { return database->utility().totalFileSize(); }, "SELECT COALESCE(SUM(file_size), 0) FROM songs"},
        {"albums", [&] { return database->utility().albumCount(); }, album},
        {"artists", [&] { return database->utility().artistCount(); }, artist},
        {"genres", [&] { return database->utility().genreCount(); }, "SELECT COUNT(DISTINCT genre) FROM songs WHERE genre != ''"},
        {"composers", [&] { return database->utility().composerCount(); }, "SELECT COUNT(DISTINCT composer) FROM songs WHERE composer != ''"},
        {"years", [&] { return database->utility().yearCount(); }, "SELECT COUNT(DISTINCT year_released) FROM songs WHERE year_released > 0"},
        {"header songs", [&] { return database->utility().totals().visibleSongs; }, std::string("SELECT COUNT(*)") + visible},
        {"header seconds", [&] { return database->utility().totals().visibleSeconds; },
         std::string("SELECT TOTAL(s.playback_duration)") + visible},
        {"header bytes", [&] { return database->utility().totals().bytes; }, "SELECT COALESCE(SUM(file_size), 0) FROM songs"},
        {"header albums", [&] { return database->utility().totals().albums; }, album},
        {"header artists", [&] { return database->utility().totals().artists; }, artist},
    };
    // Runs a definition and returns its single value. Only some definitions carry a parameter, and
    // binding one that is not there would be an error, hence the test of the parameter count.
    const auto defined = [&](const std::string& sql) {
        return database->read("definition", [&](SQLite::Database& db) {
            SQLite::Statement statement = CatalogueQuery::prepared(db, sql);
            if (statement.getBindParameterCount() > 0)
                RowCoding::bind(statement, 1, GroupingSQL::lowercasedVariousArtists());
            statement.executeStep();
            return statement.getColumn(0).getDouble();
        });
    };
    // Requires work to be left before counting a slice; without that check, a step meant to fall
    // between slices could run after the counting had finished and prove nothing. The ASSERT
    // leaves only the inner lambda, so the steps go on.
    const auto countSlice = [&](int songs) {
        database->write("count a slice", [&](SQLite::Database& db) {
            ASSERT_TRUE(SongTallyFill::pending(db));
            SongTallyFill::fillNext(db, songs);
        });
    };
    // Each step changes the library the steps before it left.
    struct Step {
        const char* what;
        std::function<void()> apply;
    };
    const std::vector<Step> steps = {
        {"an empty library", [] {}},
        {"an older library upgraded, bytes that are not UTF-8 and all", [&] {
             const QString path = home.path() + QStringLiteral("/Tolva Library.sqlite");
             // Before its songs' writes were noted for the stored groups, which refused such bytes.
             TestSupport::createLibraryDatabase(path, 15, [](SQLite::Database& db) {
                 // These songs and the three below are in the file before it is opened, so they
                 // are the ones the later slices have to count.
                 TestSupport::insertSongRecords(db, TestSupport::syntheticSongRecords(300, 7));
                 // Written as SQL because a QString cannot carry such bytes. Rows b1 and b3 share
                 // their genre bytes, so the three rows hold two genres, x'FF' and Pop, but the
                 // composers C and c stay apart. SQLite orders text after numbers, so 'unknown' >
                 // 0 holds and it counts as a year.
                 db.exec("INSERT INTO songs (id, asset_url, filename, artist_name, album_artist_name, album_title, genre, "
                         "composer, year_released, is_part_of_compilation, date_added, date_imported) VALUES "
                         "('b1', 'file:///b1', 'b1', 'A', x'C328', x'FF41', x'FF', x'FE', 1999, 0, '2024', '2024'), "
                         "('b2', 'file:///b2', 'b2', x'C0', NULL, x'E282', 'Pop', 'C', 'unknown', 1, '2024', '2024'), "
                         "('b3', 'file:///b3', 'b3', 'A', 'Zaz', x'FF41', x'FF', 'c', 1999, 0, '2024', '2024')");
             });
             // Opening the older file upgrades it and replaces the empty database. The steps from
             // here on work on this library.
             database = LibraryDatabase::open(path);
         }},
        {"songs added", [&] {
             add(TestSupport::syntheticSongRecords(400, 11));
             // Songs p1 and p2 share an album once case is folded, but "Chanson" and "chanson" are
             // two genres, since that count compares exact text. The empty genre and the year 0 of
             // p3 must add nothing.
             add(TestSong("p1").album("Été").albumArtist("Zaz").genre("Chanson").composer("Z").year(2010).duration(60.25).fileSize(7));
             add(TestSong("p2").album("ÉTÉ").albumArtist("zaz").genre("chanson").year(2011).duration(30));
             add(TestSong("p3").album("Mix").artist("Zaz").compilation().genre("").year(0).duration(15.5));
         }},
        // The upgrade's songs are counted after its open, a slice at a time (see SongTallyFill): the
        // counts are right before, between and after the slices, whichever side of them a write falls.
        {"a first slice of the upgrade's songs counted", [&] { countSlice(120); }},
        {"a song hidden", [&] { setMetadata("p1", {.hidden = true}); }},
        {"a second song hidden", [&] { setMetadata("p3", {.hidden = true}); }},
        {"a hidden song shown again", [&] { setMetadata("p1", {}); }},
        {"an album's title cased otherwise", [&] { execute("UPDATE songs SET album_title = 'été' WHERE id = 'p2'"); }},
        {"a second slice counted", [&] { countSlice(200); }},
        {"songs on both sides of the counted ones edited and deleted", [&] {
             // Choosing by rowid spreads the edits over the whole table, old songs and new. Many
             // songs move to one shared genre, album and year, and each value they leave may drop
             // out of its count only when no other song holds it.
             execute("UPDATE songs SET genre = 'Edited', album_title = 'Edited', year_released = 1850 WHERE rowid % 40 = 0");
             execute("DELETE FROM songs WHERE rowid % 61 = 0");
         }},
        {"a song's album artist changed", [&] { execute("UPDATE songs SET album_artist_name = 'Other' WHERE id = 'p2'"); }},
        {"a song made part of a compilation", [&] { execute("UPDATE songs SET is_part_of_compilation = 1 WHERE id = 'p1'"); }},
        {"genres, composers and years edited", [&] {
             // Three kept counts change in one statement: each must let go of the old value and
             // take up the new one.
             execute("UPDATE songs SET genre = 'Fresh', composer = 'New', year_released = 1901 WHERE id = 'p2'");
         }},
        {"lengths and sizes edited", [&] { execute("UPDATE songs SET playback_duration = 99.75, file_size = 5 WHERE id = 'p3'"); }},
        {"an album keyed as a compilation of the same title", [&] {
             // Not marked as a compilation, v1 names the artist that compilations are filed under,
             // and MIX folds to the same title as the Mix of p3. The two songs are one album,
             // which must not be counted twice.
             add(TestSong("v1").album("MIX").albumArtist(EntityStrings::variousArtists()).genre("Chanson").year(2010));
         }},
        {"that compilation no longer one", [&] { execute("UPDATE songs SET is_part_of_compilation = 0 WHERE id = 'p3'"); }},
        {"a compilation again, under another title", [&] {
             // The flag and the title change in one statement, so the album to leave has to be
             // worked out from the row as it was and the album to join from the row as it is now.
             execute("UPDATE songs SET is_part_of_compilation = 1, album_title = 'Other Mix' WHERE id = 'p3'");
         }},
        {"texts stored as blobs", [&] {
             // The cast keeps the bytes but changes the stored type, and in SQLite a blob is never
             // equal to a text. The blob 'Chanson' is therefore a genre of its own beside the text
             // 'Chanson' of v1, and the kept count has to see it so.
             execute("UPDATE songs SET genre = CAST('Chanson' AS BLOB), album_title = CAST('Été' AS BLOB) WHERE id = 'p1'");
             execute("UPDATE songs SET album_artist_name = CAST('Zaz' AS BLOB) WHERE id = 'p2'");
         }},
        {"texts stored as bytes that are not UTF-8", [&] {
             // Puts such bytes in by an update and by an insert after the upgrade, where the
             // earlier step had them in the file from the start.
             execute("UPDATE songs SET album_title = x'FF41', album_artist_name = x'C328', genre = x'FF', composer = x'FE' "
                     "WHERE id = 'p2'");
             execute("INSERT INTO songs (id, asset_url, filename, artist_name, album_title, genre, is_part_of_compilation, "
                     "date_added, date_imported) VALUES ('p4', 'file:///p4', 'p4', x'C0', x'E282', x'FF', 1, '2024', '2024')");
         }},
        {"a year stored as text", [&] { execute("UPDATE songs SET year_released = 'unknown' WHERE id = 'p1'"); }},
        {"the rest of the upgrade's songs counted", [&] {
             // The work is done by the call in the condition, which returns false once nothing is
             // left; the body stays empty on purpose. After that no song may be waiting to be
             // counted.
             while (database->doNextDeferredWork()) {
             }
             database->read("counted", [](SQLite::Database& db) { EXPECT_FALSE(SongTallyFill::pending(db)); });
         }},
        {"a write counted inside, then rolled back", [&] {
             EXPECT_THROW(database->write("rolled back", [&](SQLite::Database& db) {
                 db.exec("DELETE FROM songs WHERE id IN ('p1', 'p2')");
                 // Reads each figure while the deletion is in force, so anything remembered
                 // between reads now reflects a state that is about to be undone. The comparison
                 // after this step fails if such a figure outlives the rollback.
                 for (const Count& count : counts)
                     count.kept();
                 // An exception foreign to the database must undo the write and reach the caller
                 // with its type unchanged.
                 throw std::runtime_error("undone");
             }),
                          std::runtime_error);
         }},
        {"songs deleted", [&] { execute("DELETE FROM songs WHERE id IN ('p2', 'p3') OR rowid % 7 = 0"); }},
        {"every song deleted", [&] { execute("DELETE FROM songs"); }},
    };
    // Comparing after each step names the change that first broke a figure. The tolerance is for
    // the seconds: a sum kept by adding and subtracting may round differently from one added up
    // afresh. After the last step TOTAL gives 0.0 and COALESCE turns the NULL of an empty SUM into
    // 0.
    for (const Step& step : steps) {
        step.apply();
        for (const Count& count : counts)
            EXPECT_NEAR(count.kept(), defined(count.definition), 1e-6) << count.name << " after " << step.what;
    }
}

TEST_F(UtilityQueriesTest, ListsHonourVisibilityAndUserState)
{
    addMixedLibrary();
    // Added in reverse of the expected order, so a list that merely followed insertion would fail.
    add(TestSong("liked-unplayed-b").title("b"));
    add(TestSong("liked-unplayed-a").title("A"));
    setMetadata("liked-unplayed-b", {.favorite = true});
    setMetadata("liked-unplayed-a", {.favorite = true});
    // Replaces the empty user data of "plain" with a single play, later than any other in the
    // library.
    setMetadata("plain", {.plays = 1, .lastPlayed = "2024-03-01 10:00:00.000"});

    // Favourites include hidden songs. Those with a play date come first, newest first (1
    // February, then 15 January), and the two never played follow by title.
    EXPECT_EQ(ids(database->utility().favoriteSongs()),
              (std::vector<QString>{"liked", "hidden", "liked-unplayed-a", "liked-unplayed-b"}));
    // The 2 plays of "hidden" would put it between these two, with 3 plays and 1, but hidden songs
    // are left out here.
    EXPECT_EQ(ids(database->utility().mostPlayedSongs(10)), (std::vector<QString>{"liked", "plain"}));
    EXPECT_EQ(ids(database->utility().mostPlayedSongs(1)), std::vector<QString>{"liked"});
    // The hidden song has a skip as well and is left out; "skipped" appears although it is kept
    // from shuffling.
    EXPECT_EQ(ids(database->utility().mostSkippedSongs(10)), std::vector<QString>{"skipped"});
    EXPECT_EQ(ids(database->utility().recentlyPlayedSongs(10)), (std::vector<QString>{"plain", "liked"}));
    EXPECT_EQ(ids(database->utility().compilationSongs()), (std::vector<QString>{"comp", "system"}));
    EXPECT_EQ(ids(database->utility().skipWhenShufflingSongs()), std::vector<QString>{"skipped"});
    EXPECT_EQ(ids(database->utility().hiddenSongs()), std::vector<QString>{"hidden"});
    // Both sides are sorted because no order is promised for this list. Of the 8 songs, "hidden"
    // and "skipped" are missing.
    EXPECT_EQ(sorted(ids(database->utility().shuffleEligibleSongs())),
              sorted({"comp", "liked", "liked-unplayed-a", "liked-unplayed-b", "plain", "system"}));
    // A limit above the library's size returns what there is: 7 visible songs of 8. The full fetch
    // below includes the hidden one.
    EXPECT_EQ(database->utility().recentlyAddedSongs(100).size(), 7u);
    EXPECT_EQ(database->utility().fetchAllSongRecords().size(), 8u);
}

TEST_F(UtilityQueriesTest, RecentlyAddedSongsAreNewestFirst)
{
    for (int day = 1; day <= 5; ++day)
        add(TestSong(QString::number(day)).added(QDateTime(QDate(2024, 1, day), QTime(9, 0), Qt::UTC)));
    // Hides a song inside the newest three. The expected 5, 3, 2 needs hidden songs removed before
    // the limit is applied; the other way round only 5 and 3 would be left.
    setMetadata("4", {.hidden = true});
    EXPECT_EQ(ids(database->utility().recentlyAddedSongs(3)), (std::vector<QString>{"5", "3", "2"}));
}

TEST_F(UtilityQueriesTest, LosslessFormats)
{
    // Matching ignores case and accepts several spellings, but it is no plain prefix test: "aif"
    // and "AIFF-C" are lossless while "aifc" is not. A missing or empty format counts as lossy, so
    // each song here belongs to exactly one list.
    const std::vector<std::pair<std::optional<QString>, bool>> formats = {
        {"FLAC", true},   {"Apple Lossless", true}, {"wave", true},  {"x-wav", true}, {"PCM s16", true},
        {"AIFF-C", true}, {"aif", true},            {"aifc", false}, {"mp3", false},  {std::nullopt, false},
        {"", false},
    };
    std::vector<QString> lossless;
    std::vector<QString> lossy;
    for (std::size_t index = 0; index < formats.size(); ++index) {
        const QString id = QString::number(index);
        add(TestSong(id).format(formats[index].first));
        (formats[index].second ? lossless : lossy).push_back(id);
    }
    EXPECT_EQ(sorted(ids(database->utility().losslessSongs())), sorted(lossless));
    EXPECT_EQ(sorted(ids(database->utility().lossySongs())), sorted(lossy));
}

TEST_F(UtilityQueriesTest, DuplicatesShareLowerCasedTitleAlbumArtistAndAlbum)
{
    // Matches d1 in title, album artist and album once case is folded, É included; its track
    // artist plays no part. The song "single" shares title and album artist but has no album, so
    // it stays out.
    add(TestSong("d2").title("ÉTÉ").albumArtist("Zaz").album("Live").artist("Someone"));
    add(TestSong("d1").title("été").albumArtist("ZAZ").album("live"));
    // Neither n1 nor n2 sets any of the three values, and they still count as duplicates of each
    // other: missing has to equal missing here, which a plain = on NULL would not give.
    add(TestSong("n1"));
    add(TestSong("n2"));
    add(TestSong("single").title("été").albumArtist("Zaz"));
    EXPECT_EQ(ids(database->utility().duplicateSongs()), (std::vector<QString>{"n1", "n2", "d1", "d2"}));
}

TEST_F(UtilityQueriesTest, MissingMetadataTestsOnlyAllowedColumns)
{
    // A title of nothing but spaces counts as missing, as the last query on the open database
    // shows.
    add(TestSong("blank-title").title("   ").album("A").genre("G"));
    add(TestSong("no-album").title("T").genre("G"));
    add(TestSong("no-both").title("T"));
    add(TestSong("complete").title("T").album("A").genre("G"));
    add(TestSong("hidden").title("T"));
    setMetadata("hidden", {.hidden = true});

    // With false, lacking either field is enough, so "no-album" is listed though it has a genre.
    // With true both must be lacking, which leaves "no-both". The song "hidden" lacks both as well
    // but stays out.
    EXPECT_EQ(sorted(ids(database->utility().songsMissingMetadata({"album_title", "genre"}, false))),
              sorted({"no-album", "no-both"}));
    EXPECT_EQ(ids(database->utility().songsMissingMetadata({"album_title", "genre"}, true)), std::vector<QString>{"no-both"});
    // The second name is dropped before any SQL is built. Had it become part of the statement, its
    // condition would hold for every visible song, not just for the one with a blank title.
    EXPECT_EQ(ids(database->utility().songsMissingMetadata({"title", "1) OR (1=1"}, false)),
              std::vector<QString>{"blank-title"});

    database->close(); // with no allowed name left, no statement runs
    // "format" is refused like the made-up name. The answer must be an empty list rather than all
    // songs, and a statement run on the closed database would have thrown.
    EXPECT_TRUE(database->utility().songsMissingMetadata({"format", "title) OR (1=1"}, false).empty());
}

// The identifier lists read indexes of their own; they answer what the song lists answer, in order.
TEST_F(UtilityQueriesTest, IdentifierListsAnswerWhatTheSongListsAnswer)
{
    addMixedLibrary();
    const std::vector<std::optional<QString>> formats = {"FLAC", "Apple Lossless", "x-wav", "aif", "aifc", "mp3",
                                                         std::nullopt, ""};
    for (std::size_t index = 0; index < formats.size(); ++index) {
        const QString id = QStringLiteral("f%1").arg(index);
        // Each song gets its own day, 1 to 8 January 2021, so the order by date among them has no
        // ties.
        add(TestSong(id).title(QStringLiteral("Format %1").arg(index)).format(formats[index])
                .added(QDateTime(QDate(2021, 1, int(index) + 1), QTime(9, 0), Qt::UTC)));
    }
    add(TestSong("d2").title("ÉTÉ").albumArtist("Zaz").album("Live"));
    add(TestSong("d1").title("été").albumArtist("ZAZ").album("live"));
    add(TestSong("blank-title").title("   ").album("A").albumArtist("X"));
    add(TestSong("no-album").title("No album").albumArtist("X"));
    add(TestSong("no-artist").title("No artist").album("A").genre("G"));
    // Puts f1 in both the liked and the skipped lists, where its 2 skips stand against the 4 of
    // "skipped". Each list then has more than one song, and its order is really compared.
    setMetadata("f1", {.favorite = true, .plays = 7, .skips = 2, .lastPlayed = "2024-04-01 10:00:00.000"});
    setMetadata("no-album", {.hidden = true});
    setMetadata("d2", {.hidden = true});

    using List = UtilityQueries::IdentifierList;
    const UtilityQueries& utility = database->utility();
    struct Case {
        const char* name;
        List list;
        int limit;
        std::vector<SongRecord> expected;
    };
    // The expected lists are fetched while this table is built, with nothing written in between. A
    // limit of -1 goes with the lists whose song query takes none.
    const std::vector<Case> cases = {
        {"liked", List::liked, -1, utility.favoriteSongs()},
        {"recentlyAdded", List::recentlyAdded, 4, utility.recentlyAddedSongs(4)},
        {"mostSkipped", List::mostSkipped, 10, utility.mostSkippedSongs(10)},
        {"fileBased", List::fileBased, -1, database->browse().recentlyAddedFileSongs()},
        {"compilation", List::compilation, -1, utility.compilationSongs()},
        {"lossless", List::lossless, -1, utility.losslessSongs()},
        {"lossy", List::lossy, -1, utility.lossySongs()},
        {"skipWhenShuffling", List::skipWhenShuffling, -1, utility.skipWhenShufflingSongs()},
        {"hidden", List::hidden, -1, utility.hiddenSongs()},
    };
    for (const Case& c : cases) {
        // Two empty lists would agree without proving anything, so each case must have songs.
        EXPECT_FALSE(c.expected.empty()) << c.name;
        EXPECT_EQ(utility.songIdentifiers(c.list, c.limit), ids(c.expected)) << c.name;
    }
    EXPECT_EQ(utility.duplicateSongIdentifiers(), ids(utility.duplicateSongs()));

    // Covers single fields and pairs, in both the any and the all form. Nothing is sorted before
    // comparing, so the order must match too.
    const std::vector<std::pair<QStringList, bool>> missing = {
        {{"title", "album_title", "album_artist_name"}, false}, {{"album_artist_name"}, true}, {{"album_title"}, true},
        {{"album_title", "genre"}, false}, {{"album_title", "genre"}, true}, {{"genre"}, true}};
    for (const auto& [fields, allOf] : missing) {
        EXPECT_EQ(utility.songIdentifiersMissingMetadata(fields, allOf), ids(utility.songsMissingMetadata(fields, allOf)))
            << fields.join(QLatin1Char(',')).toStdString() << (allOf ? " all" : " any");
    }
}

TEST_F(UtilityQueriesTest, FailuresNameTheOperation)
{
    // On a closed database each query has to fail, and the error must carry the name of the method
    // that was called. The methods below stand for counts, sums and lists, with and without
    // arguments; "genre" is an allowed field, so that one does run a statement.
    database->close();
    expectFailureNamed("albumCount", [&] { database->utility().albumCount(); });
    expectFailureNamed("visibleTotalDuration", [&] { database->utility().visibleTotalDuration(); });
    expectFailureNamed("favoriteSongs", [&] { database->utility().favoriteSongs(); });
    expectFailureNamed("recentlyAddedSongs", [&] { database->utility().recentlyAddedSongs(5); });
    expectFailureNamed("songsMissingMetadata", [&] { database->utility().songsMissingMetadata({"genre"}, true); });
}

} // namespace
