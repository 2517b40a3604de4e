// Browse listings list visible songs without articles and order names as the sortable collation does.
#include "LibraryQueryFixture.h"

#include "TolvaKernel/LibraryDatabase/AlbumRow.h"
#include "TolvaKernel/LibraryDatabase/GroupingSQL.h"
#include "TolvaKernel/LibraryDatabase/RowCoding.h"
#include "TolvaKernel/LibraryDatabase/SectionListings.h"

#include "Support/SyntheticLibrary.h"

#include "TolvaModel/Library/EntityStrings.h"

#include <QDir>

using namespace Tolva;
using TestSupport::TestSong;

namespace {

// The empty subclass gives these tests their own suite name, while the database, the home folder
// and the add, setMetadata and useMusicFolder helpers come from the shared fixture. Each test
// fills the library, calls one or more listings through database->browse() and compares ids, keys
// or names with a hand-written list, with a second SQL formulation, or with SQLite's own query
// plan.
class BrowseQueriesTest : public TestSupport::LibraryQueryTest {};

TEST_F(BrowseQueriesTest, SongSortKeysListVisibleSongsByTitleWithoutArticle)
{
    // Songs go in out of order on purpose, so insertion order cannot pass for sorting. zebra2
    // precedes zebra1 here, and comparing "The Zoo" with its article would also put it before
    // "Yak"; only an order that drops the article gives zebra1, zebra2.
    add(TestSong("beatles").title("The Wall").albumArtist("Band").album("Album"));
    add(TestSong("apple").title("apple").artist("Track Artist"));
    add(TestSong("untitled").album("Somewhere"));
    add(TestSong("hidden").title("Aardvark"));
    add(TestSong("zebra2").title("Zebra").albumArtist("The Zoo"));
    add(TestSong("zebra1").title("Zebra").albumArtist("Yak"));
    // Characters outside the basic plane take two UTF-16 units and four UTF-8 bytes.
    add(TestSong("emoji2").title("Zz").albumArtist("𝄞 b").album("𝄞"));
    add(TestSong("emoji1").title("Zz").albumArtist("𝄞 a").album("x"));
    // "Aardvark" would land between the untitled song and "apple", so a hidden song that slipped
    // through would shift every later index checked below.
    setMetadata("hidden", {.hidden = true});

    const auto keys = database->browse().songSortKeys();
    std::vector<QString> order;
    for (const auto& key : keys)
        order.push_back(key.id);
    // "The Wall" sorts under W, "The Zoo" under Z (after "Yak").
    EXPECT_EQ(order, (std::vector<QString>{"untitled", "apple", "beatles", "zebra1", "zebra2", "emoji1", "emoji2"}));
    // A key is title, artist and album joined by tabs, with a missing part left empty but its tab
    // kept. The article stays in the text: "The Wall" sorts under W, yet its key still starts with
    // "The". Without an album artist the track artist fills the middle part, as for "apple".
    EXPECT_EQ(keys[6].key, QStringLiteral("Zz\t𝄞 b\t𝄞"));
    EXPECT_EQ(keys[0].key, QStringLiteral("\t\tSomewhere"));
    EXPECT_EQ(keys[1].key, QStringLiteral("apple\tTrack Artist\t"));
    EXPECT_EQ(keys[2].key, QStringLiteral("The Wall\tBand\tAlbum"));
}

TEST_F(BrowseQueriesTest, AlbumKeyListingsIncludeHiddenSongsAndMatchInMemoryKeys)
{
    // Both spellings fold to one album key, so these two songs form a single album. With "Other",
    // "Abbey" and "Mix" that makes four entries from five songs.
    add(TestSong("b").title("x").album("The Blue").albumArtist("Miles").year(1959));
    add(TestSong("b2").title("y").album("the blue").albumArtist("MILES").year(1958));
    add(TestSong("o").album("The Blue").albumArtist("Other"));
    add(TestSong("a").album("Abbey").albumArtist("Zed"));
    add(TestSong("c").album("Mix").artist("Anyone").compilation());
    // Unlike the song sort keys, album listings keep hidden songs: "Abbey" exists only through
    // this one and must still come first.
    setMetadata("a", {.hidden = true});

    const auto byTitle = database->browse().albumKeysSortedByTitle();
    // Stops the test here if the count is off, since the indexing below would otherwise read past
    // the end.
    ASSERT_EQ(byTitle.size(), 4u);
    EXPECT_EQ(byTitle[0].albumKey, AlbumRow::key("Abbey", "Zed"));
    // One title, two artists: two entries, in no defined order between them.
    EXPECT_EQ(byTitle[1].title.toLower(), QStringLiteral("the blue"));
    EXPECT_EQ(byTitle[2].title.toLower(), QStringLiteral("the blue"));
    // Both sides are sorted before comparing because the order of the two equal titles is left
    // open. AlbumRow::key gives the same result for any letter case, so lower-case arguments match
    // "The Blue" and "MILES".
    EXPECT_EQ(sorted({byTitle[1].albumKey, byTitle[2].albumKey}),
              sorted({AlbumRow::key("the blue", "miles"), AlbumRow::key("the blue", "other")}));
    // A compilation is keyed by the various-artists name, not by its track artist "Anyone".
    EXPECT_EQ(byTitle[3].albumKey, AlbumRow::key("Mix", EntityStrings::variousArtists()));

    const auto byArtist = database->browse().albumKeysWithArtist();
    ASSERT_EQ(byArtist.size(), 4u);
    const QString various = EntityStrings::variousArtists();
    const auto compilation = std::find_if(byArtist.begin(), byArtist.end(),
                                          [&](const auto& album) { return album.artistName == various; });
    ASSERT_NE(compilation, byArtist.end());
    // Spells the key out once instead of calling AlbumRow::key, which pins the layout itself:
    // lower-cased title, three bars, lower-cased artist.
    EXPECT_EQ(compilation->albumKey, QStringLiteral("mix|||") + various.toLower());
    const auto miles = std::find_if(byArtist.begin(), byArtist.end(), [](const auto& album) {
        return album.albumKey == AlbumRow::key("the blue", "miles");
    });
    ASSERT_NE(miles, byArtist.end());
    // The album's songs carry 1959 and 1958, and the earlier year is expected although its song
    // was added second.
    EXPECT_EQ(miles->releaseYear, 1958);
    // Checks the order pairwise, starting at 1 so that index - 1 stays valid. Equal neighbours
    // pass, so the order among albums of one artist is not fixed here.
    for (std::size_t index = 1; index < byArtist.size(); ++index)
        EXPECT_LE(VeskKitCore::LocalizedPrefixes::localizedCaseInsensitiveCompare(byArtist[index - 1].artistName,
                                                                                  byArtist[index].artistName),
                  0);
}

TEST_F(BrowseQueriesTest, ArtistNamesAreValidResolvedArtistsInSortOrder)
{
    add(TestSong("1").albumArtist("The Beatles"));
    add(TestSong("2").albumArtist("the beatles"));
    add(TestSong("3").albumArtist("Abba"));
    add(TestSong("4").albumArtist("Hidden Band"));
    // A track artist on a compilation does not become an artist, so "Guest" must be absent. "Abba"
    // in the next song is listed only because song 3 names it as album artist.
    add(TestSong("5").artist("Guest").compilation());
    add(TestSong("6").artist("Abba").compilation());
    // The hidden song still contributes its artist, which is why "Hidden Band" is expected.
    setMetadata("4", {.hidden = true});

    const auto names = database->browse().artistNames();
    ASSERT_EQ(names.size(), 4u);
    // Grouping is by exact spelling: "The Beatles" and "the beatles" stay two entries. They differ
    // only in case, so the checks lower-case them and accept either order.
    EXPECT_EQ(names[0], QStringLiteral("Abba"));
    EXPECT_EQ(names[1].toLower(), QStringLiteral("the beatles")); // under B
    EXPECT_EQ(names[2].toLower(), QStringLiteral("the beatles"));
    EXPECT_EQ(names[3], QStringLiteral("Hidden Band"));
    // The separate count query has to follow the same rules as the listing, or the two numbers
    // drift apart.
    EXPECT_EQ(database->utility().artistCount(), qint64(names.size()));
}

// Each row: a song's album title, album artist, track artist and compilation flag.
struct GroupedSong {
    // An absent value and an empty string are different cases here; the rows below use both for
    // titles and for album artists.
    std::optional<QString> album;
    std::optional<QString> albumArtist;
    std::optional<QString> artist;
    bool compilation = false;
};

// The row's position becomes the song's id in the test below, and row 0 gets hidden there, so
// moving the first row changes what the test covers.
std::vector<GroupedSong> songsOfManyNames()
{
    const auto s = [](const char* text) { return std::optional<QString>(QString::fromUtf8(text)); };
    return {
        {s("The Blue"), s("Miles"), {}, false},
        {s("the blue"), s("MILES"), {}, false},
        {s("Blue"), s("Other"), {}, false},
        {s("Blue"), s("The Beatles"), {}, false},
        {s("Abbey"), s("the beatles"), {}, false},
        {s("Help"), s("Beatles"), {}, false},
        {s("Arrival"), s("ABBA"), {}, false},
        {s("Gold"), s("abba"), {}, false},
        {s("Mix"), s("Someone"), s("Guest"), true},
        {s("Mix"), {}, s("ABBA"), true},
        {s("Chansons"), s("Édith Piaf"), {}, false},
        {s("chansons"), s("Edith Piaf"), {}, false},
        {s("Été"), s("Zed"), {}, false},
        {s("Ete"), s("Zed"), {}, false},
        {s("Лето"), s("Бетховен"), {}, false},
        {s("봄"), s("아이유"), {}, false},
        {s("音楽"), s("坂本龍一"), {}, false},
        {s("1999"), s("2Pac"), {}, false},
        {s("A Night"), s("10cc"), {}, false},
        {s("Unknown"), {}, s("Nobody Listed"), false},
        {s("Blank"), s(""), s("Blank Artist"), false},
        {{}, s("Single Artist"), {}, false},
        {s(""), s("Empty Title"), {}, false},
    };
}

TEST_F(BrowseQueriesTest, ArtistAndAlbumListingsOrderNamesAsTheSortableCollation)
{
    const std::vector<GroupedSong> songs = songsOfManyNames();
    for (std::size_t index = 0; index < songs.size(); ++index)
        add(TestSong(QString::number(index)).album(songs[index].album).albumArtist(songs[index].albumArtist)
                .artist(songs[index].artist).compilation(songs[index].compilation));
    // "Miles" and the title "The Blue" in exactly that spelling come only from row 0. Both appear
    // in the expected lists, which shows that hidden songs count for artists, albums and the
    // choice of title.
    setMetadata(QStringLiteral("0"), {.hidden = true});

    // Sort prefixes ignored, case ignored, accents not; names that collate alike by code units. A name
    // only on compilations, a track artist and a blank album artist are no artists.
    const std::vector<QString> expectedArtists = {
        "10cc", "2Pac", "ABBA", "abba", "Beatles", "The Beatles", "the beatles", "Edith Piaf", "Édith Piaf",
        "Empty Title", "MILES", "Miles", "Other", "Single Artist", "Zed", "Бетховен", "아이유", "坂本龍一"};
    // Ties follow code units: "ABBA" before "abba" because A is 0x41 and a is 0x61, and "Beatles",
    // "The Beatles", "the beatles" because B, T and t are 0x42, 0x54 and 0x74.
    EXPECT_EQ(database->browse().artistNames(), expectedArtists);

    // One album per key, titled as its first song in code-unit order; titles that collate alike by key.
    const QString various = EntityStrings::variousArtists();
    // Rows 0 and 1 share a key, and "The Blue" wins over "the blue" since T precedes t. The three
    // albums that collate as "Blue" then follow their keys: "blue|||other", "blue|||the beatles",
    // "the blue|||miles". The two "Mix" songs merge under the various-artists name. "Unknown" has
    // an empty artist part because a track artist does not stand in for the album artist, and
    // songs with a null or empty title yield no album.
    const std::vector<BrowseQueries::AlbumKeyAndTitle> expectedAlbums = {
        {AlbumRow::key("1999", "2Pac"), "1999"},
        {AlbumRow::key("Abbey", "the beatles"), "Abbey"},
        {AlbumRow::key("Arrival", "ABBA"), "Arrival"},
        {AlbumRow::key("Blank", ""), "Blank"},
        {AlbumRow::key("Blue", "Other"), "Blue"},
        {AlbumRow::key("Blue", "The Beatles"), "Blue"},
        {AlbumRow::key("The Blue", "Miles"), "The Blue"},
        {AlbumRow::key("chansons", "Edith Piaf"), "chansons"},
        {AlbumRow::key("Chansons", "Édith Piaf"), "Chansons"},
        {AlbumRow::key("Ete", "Zed"), "Ete"},
        {AlbumRow::key("Été", "Zed"), "Été"},
        {AlbumRow::key("Gold", "abba"), "Gold"},
        {AlbumRow::key("Help", "Beatles"), "Help"},
        {AlbumRow::key("Mix", various), "Mix"},
        {AlbumRow::key("A Night", "10cc"), "A Night"},
        {AlbumRow::key("Unknown", ""), "Unknown"},
        {AlbumRow::key("Лето", "Бетховен"), "Лето"},
        {AlbumRow::key("봄", "아이유"), "봄"},
        {AlbumRow::key("音楽", "坂本龍一"), "音楽"},
    };
    EXPECT_EQ(database->browse().albumKeysSortedByTitle(), expectedAlbums);
}

// The listings equal what SQLite groups and orders from the album and artist rules, ties broken as the
// listings break them, over a library of every script, article and compilation the synthetic shape has.
TEST_F(BrowseQueriesTest, ArtistAndAlbumListingsEqualTheGroupingSQL)
{
    database->write("synthetic songs", [](SQLite::Database& db) {
        TestSupport::insertSongRecords(db, TestSupport::syntheticSongRecords(3000, 7));
    });
    std::vector<QString> artists;
    std::vector<BrowseQueries::AlbumKeyAndTitle> albums;
    // The closure fills both vectors by reference and they are read right after the call, so this
    // depends on write() having run it by the time it returns.
    database->write("grouping SQL", [&](SQLite::Database& db) {
        // The shared validArtists text supplies the first common table expression, and the comma
        // after it chains "resolved" on. Casting the name to a blob makes the tie-break compare
        // bytes instead of applying a collation again.
        SQLite::Statement names(db, "WITH " + std::string(GroupingSQL::validArtists) + R"sql(,
resolved AS (SELECT )sql" + GroupingSQL::resolvedArtist("") + R"sql( AS name FROM songs)
SELECT name FROM resolved WHERE name IN (SELECT name FROM valid_artists) GROUP BY name
ORDER BY name COLLATE unicode_sortable, CAST(name AS BLOB))sql");
        while (names.executeStep())
            artists.push_back(RowCoding::requiredText(names, 0, "name"));
        SQLite::Statement keys(db, "SELECT " + GroupingSQL::albumKey("") + R"sql( AS album_key, MIN(album_title) AS title
FROM songs WHERE album_title IS NOT NULL AND album_title != '' GROUP BY album_key
ORDER BY title COLLATE unicode_sortable, CAST(album_key AS BLOB))sql");
        // The placeholder sits inside the text from GroupingSQL::albumKey, not in the SQL visible
        // here. It has to be bound before the first step, because SQLite reads an unbound
        // parameter as NULL.
        RowCoding::bind(keys, 1, GroupingSQL::lowercasedVariousArtists());
        while (keys.executeStep())
            albums.push_back({RowCoding::requiredText(keys, 0, "album_key"), RowCoding::requiredText(keys, 1, "title")});
    });
    // Two empty lists would also compare equal, so these minimums make sure the synthetic library
    // really produced something to compare.
    ASSERT_GT(artists.size(), 50u);
    ASSERT_GT(albums.size(), 100u);
    EXPECT_EQ(database->browse().artistNames(), artists);
    EXPECT_EQ(database->browse().albumKeysSortedByTitle(), albums);
}

TEST_F(BrowseQueriesTest, ArtistAndAlbumListingsReadOnlyTheListingIndex)
{
    // Takes the statement texts the listings expose, so the plan examined belongs to that SQL and
    // not to a copy kept in the test.
    for (const char* statement : {SectionListings::artistStatement, SectionListings::albumStatement}) {
        std::string details;
        database->write("plan", [&](SQLite::Database& db) {
            SQLite::Statement explain(db, std::string("EXPLAIN QUERY PLAN ") + statement);
            // Column 3 of EXPLAIN QUERY PLAN holds the readable detail of each step. The rows are
            // joined so that the search covers the whole plan and a failure can print it.
            while (explain.executeStep())
                details += explain.getColumn(3).getString() + "\n";
        });
        // "COVERING" is the part that matters: SQLite then takes the needed columns from the index
        // without visiting the table rows. Adding a column to a listing that the index lacks would
        // lose this.
        EXPECT_NE(details.find("COVERING INDEX idx_songs_listing"), std::string::npos) << statement << "\n" << details;
    }
}

TEST_F(BrowseQueriesTest, PartitionsSeparateFilesFromSystemLibraryItems)
{
    add(TestSong("old").added(QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC)));
    // The two songs share a timestamp and go in as b, then a. The expected order is newest first
    // with ties by id, so new-a must come before new-b.
    add(TestSong("new-b").added(QDateTime(QDate(2021, 1, 1), QTime(0, 0), Qt::UTC)));
    add(TestSong("new-a").added(QDateTime(QDate(2021, 1, 1), QTime(0, 0), Qt::UTC)));
    add(TestSong("system").systemLibraryItem());
    // Hiding a song does not remove it from the recently added files; "old" is still expected, in
    // last place.
    setMetadata("old", {.hidden = true});

    EXPECT_EQ(ids(database->browse().recentlyAddedFileSongs()), (std::vector<QString>{"new-a", "new-b", "old"}));
    EXPECT_EQ(ids(database->browse().systemLibrarySongs()), std::vector<QString>{"system"});
}

TEST_F(BrowseQueriesTest, SongsForAssetURLsCompareDecodedPathsInsideTheMusicFolder)
{
    const QString folder = QDir::cleanPath(home.musicFolder());
    useMusicFolder(folder);
    const QUrl inside = QUrl::fromLocalFile(folder + "/Band/a b.mp3");
    const QUrl keyedByURL = QUrl::fromLocalFile(folder + "/Band/c d.mp3");
    const QUrl outside = QUrl::fromLocalFile("/elsewhere/e f.mp3");
    // The stored asset URL points to an old place, so this song can only be found through its id,
    // taken as a path relative to the music folder.
    add(TestSong("Band/a b.mp3").assetURL("file:///old/place/a%20b.mp3"));
    // This file lies inside the music folder but its id is the full encoded URL, so a lookup by
    // relative path alone would miss it.
    add(TestSong(keyedByURL.toString(QUrl::FullyEncoded)).assetURL(keyedByURL.toString(QUrl::FullyEncoded)));
    add(TestSong(outside.toString(QUrl::FullyEncoded)).assetURL(outside.toString(QUrl::FullyEncoded)));
    // Its id holds the literal characters "%20". The URL for "a b.mp3" decodes to a path with a
    // space, so comparing encoded text instead would wrongly return this song as well.
    add(TestSong("Band/a%20b.mp3").assetURL("file:///x.mp3")); // a file really named with "%20"

    EXPECT_TRUE(database->browse().songRecordsMatchingAssetURLs({}).empty());
    // The outside URL is passed twice but its song is expected once, and the folder's own URL
    // matches nothing.
    const auto songs = database->browse().songRecordsMatchingAssetURLs(
        {inside, keyedByURL, outside, outside, QUrl::fromLocalFile(folder)});
    EXPECT_EQ(sorted(ids(songs)), sorted({"Band/a b.mp3", keyedByURL.toString(QUrl::FullyEncoded),
                                          outside.toString(QUrl::FullyEncoded)}));
}

TEST_F(BrowseQueriesTest, SongsForAssetURLsTakeLongListsInBatches)
{
    std::vector<SongRecord> records;
    std::vector<QUrl> urls;
    // Id and asset URL are the same string and lie outside the music folder, so each song has
    // exactly one URL to match. The exact count below then exposes a song dropped or repeated
    // where one batch ends and the next begins.
    for (int index = 0; index < 1201; ++index) {
        const QString url = QStringLiteral("file:///elsewhere/%1.mp3").arg(index);
        records.push_back(TestSong(url).assetURL(url).record());
        urls.emplace_back(url);
    }
    add(records);
    EXPECT_EQ(database->browse().songRecordsMatchingAssetURLs(urls).size(), 1201u);
}

TEST_F(BrowseQueriesTest, AllAssetURLsResolveRelativeNamesAndSkipUnusableRows)
{
    const QString folder = QDir::cleanPath(home.musicFolder());
    useMusicFolder(folder);
    // The result is built from the file name and the current music folder; the old asset URL
    // stored with the song must not show up.
    add(TestSong("Band/a b.mp3").assetURL("file:///old/a%20b.mp3"));
    add(TestSong("abs").filename("file:///abs.mp3").assetURL("file:///abs.mp3"));
    // A relative name that climbs out of the music folder is skipped, and the song's own asset URL
    // is not used in its place.
    add(TestSong("unsafe").filename("../outside.mp3").assetURL("file:///unsafe.mp3"));
    add(TestSong("broken").filename("").assetURL("not a url"));
    // Has a usable file name, so it is its being a system library item that keeps it out of the
    // list.
    add(TestSong("system").filename("s.mp3").assetURL("ipod-library://item?id=1").systemLibraryItem());

    EXPECT_EQ(database->browse().allAssetURLs(), (std::vector<QUrl>{QUrl::fromLocalFile(folder + "/Band/a b.mp3"),
                                                           QUrl("file:///abs.mp3")}));
}

TEST_F(BrowseQueriesTest, FailuresNameTheOperation)
{
    // With the database closed each listing has to fail, and the failure must carry the name of
    // the listing that was called.
    database->close();
    expectFailureNamed("songSortKeys", [&] { database->browse().songSortKeys(); });
    expectFailureNamed("albumKeysSortedByTitle", [&] { database->browse().albumKeysSortedByTitle(); });
    expectFailureNamed("albumKeysWithArtist", [&] { database->browse().albumKeysWithArtist(); });
    expectFailureNamed("artistNames", [&] { database->browse().artistNames(); });
    expectFailureNamed("recentlyAddedFileSongs", [&] { database->browse().recentlyAddedFileSongs(); });
    expectFailureNamed("systemLibrarySongs", [&] { database->browse().systemLibrarySongs(); });
    // One URL is passed on purpose: an empty list has nothing to look up and is expected to give
    // an empty result, so it would be no test of the failure.
    expectFailureNamed("songRecordsMatchingAssetURLs",
                       [&] { database->browse().songRecordsMatchingAssetURLs({QUrl("file:///a.mp3")}); });
    expectFailureNamed("allAssetURLs", [&] { database->browse().allAssetURLs(); });
}

} // namespace
