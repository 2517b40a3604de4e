#include "LibraryQueryFixture.h"

#include "TolvaKernel/LibraryDatabase/AlbumRow.h"

#include "TolvaModel/Library/EntityStrings.h"

#include <QDir>

using namespace Tolva;
using TestSupport::TestSong;

namespace {

class BrowseQueriesTest : public TestSupport::LibraryQueryTest {};

TEST_F(BrowseQueriesTest, SongSortKeysListVisibleSongsByTitleWithoutArticle)
{
    add(TestSong("beatles").title("The Wall").albumArtist("Band").album("Album"));
    add(TestSong("apple").title("apple").artist("Track Artist"));
    add(TestSong("untitled").album("Somewhere"));
    add(TestSong("hidden").title("Aardvark"));
    add(TestSong("zebra2").title("Zebra").albumArtist("The Zoo"));
    add(TestSong("zebra1").title("Zebra").albumArtist("Yak"));
    // Characters outside the basic plane take two UTF-16 units and four UTF-8 bytes.
    add(TestSong("emoji2").title("Zz").albumArtist("𝄞 b").album("𝄞"));
    add(TestSong("emoji1").title("Zz").albumArtist("𝄞 a").album("x"));
    setMetadata("hidden", {.hidden = true});

    const auto keys = database->browse().songSortKeys();
    std::vector<QString> order;
    for (const auto& key : keys)
        order.push_back(key.id);
    // "The Wall" sorts under W, "The Zoo" under Z (after "Yak").
    EXPECT_EQ(order, (std::vector<QString>{"untitled", "apple", "beatles", "zebra1", "zebra2", "emoji1", "emoji2"}));
    EXPECT_EQ(keys[6].key, QStringLiteral("Zz\t𝄞 b\t𝄞"));
    EXPECT_EQ(keys[0].key, QStringLiteral("\t\tSomewhere"));
    EXPECT_EQ(keys[1].key, QStringLiteral("apple\tTrack Artist\t"));
    EXPECT_EQ(keys[2].key, QStringLiteral("The Wall\tBand\tAlbum"));
}

TEST_F(BrowseQueriesTest, AlbumKeyListingsIncludeHiddenSongsAndMatchInMemoryKeys)
{
    add(TestSong("b").title("x").album("The Blue").albumArtist("Miles").year(1959));
    add(TestSong("b2").title("y").album("the blue").albumArtist("MILES").year(1958));
    add(TestSong("o").album("The Blue").albumArtist("Other"));
    add(TestSong("a").album("Abbey").albumArtist("Zed"));
    add(TestSong("c").album("Mix").artist("Anyone").compilation());
    setMetadata("a", {.hidden = true});

    const auto byTitle = database->browse().albumKeysSortedByTitle();
    ASSERT_EQ(byTitle.size(), 4u);
    EXPECT_EQ(byTitle[0].albumKey, AlbumRow::key("Abbey", "Zed"));
    // One title, two artists: two entries, in no defined order between them.
    EXPECT_EQ(byTitle[1].title.toLower(), QStringLiteral("the blue"));
    EXPECT_EQ(byTitle[2].title.toLower(), QStringLiteral("the blue"));
    EXPECT_EQ(sorted({byTitle[1].albumKey, byTitle[2].albumKey}),
              sorted({AlbumRow::key("the blue", "miles"), AlbumRow::key("the blue", "other")}));
    EXPECT_EQ(byTitle[3].albumKey, AlbumRow::key("Mix", EntityStrings::variousArtists()));

    const auto byArtist = database->browse().albumKeysWithArtist();
    ASSERT_EQ(byArtist.size(), 4u);
    const QString various = EntityStrings::variousArtists();
    const auto compilation = std::find_if(byArtist.begin(), byArtist.end(),
                                          [&](const auto& album) { return album.artistName == various; });
    ASSERT_NE(compilation, byArtist.end());
    EXPECT_EQ(compilation->albumKey, QStringLiteral("mix|||") + various.toLower());
    const auto miles = std::find_if(byArtist.begin(), byArtist.end(), [](const auto& album) {
        return album.albumKey == AlbumRow::key("the blue", "miles");
    });
    ASSERT_NE(miles, byArtist.end());
    EXPECT_EQ(miles->releaseYear, 1958);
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
    add(TestSong("5").artist("Guest").compilation());
    add(TestSong("6").artist("Abba").compilation());
    setMetadata("4", {.hidden = true});

    const auto names = database->browse().artistNames();
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0], QStringLiteral("Abba"));
    EXPECT_EQ(names[1].toLower(), QStringLiteral("the beatles")); // under B
    EXPECT_EQ(names[2].toLower(), QStringLiteral("the beatles"));
    EXPECT_EQ(names[3], QStringLiteral("Hidden Band"));
    EXPECT_EQ(database->utility().artistCount(), qint64(names.size()));
}

TEST_F(BrowseQueriesTest, PartitionsSeparateFilesFromSystemLibraryItems)
{
    add(TestSong("old").added(QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC)));
    add(TestSong("new-b").added(QDateTime(QDate(2021, 1, 1), QTime(0, 0), Qt::UTC)));
    add(TestSong("new-a").added(QDateTime(QDate(2021, 1, 1), QTime(0, 0), Qt::UTC)));
    add(TestSong("system").systemLibraryItem());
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
    add(TestSong("Band/a b.mp3").assetURL("file:///old/place/a%20b.mp3"));
    add(TestSong(keyedByURL.toString(QUrl::FullyEncoded)).assetURL(keyedByURL.toString(QUrl::FullyEncoded)));
    add(TestSong(outside.toString(QUrl::FullyEncoded)).assetURL(outside.toString(QUrl::FullyEncoded)));
    add(TestSong("Band/a%20b.mp3").assetURL("file:///x.mp3")); // a file really named with "%20"

    EXPECT_TRUE(database->browse().songRecordsMatchingAssetURLs({}).empty());
    const auto songs = database->browse().songRecordsMatchingAssetURLs(
        {inside, keyedByURL, outside, outside, QUrl::fromLocalFile(folder)});
    EXPECT_EQ(sorted(ids(songs)), sorted({"Band/a b.mp3", keyedByURL.toString(QUrl::FullyEncoded),
                                          outside.toString(QUrl::FullyEncoded)}));
}

TEST_F(BrowseQueriesTest, SongsForAssetURLsTakeLongListsInBatches)
{
    std::vector<SongRecord> records;
    std::vector<QUrl> urls;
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
    add(TestSong("Band/a b.mp3").assetURL("file:///old/a%20b.mp3"));
    add(TestSong("abs").filename("file:///abs.mp3").assetURL("file:///abs.mp3"));
    add(TestSong("unsafe").filename("../outside.mp3").assetURL("file:///unsafe.mp3"));
    add(TestSong("broken").filename("").assetURL("not a url"));
    add(TestSong("system").filename("s.mp3").assetURL("ipod-library://item?id=1").systemLibraryItem());

    EXPECT_EQ(database->browse().allAssetURLs(), (std::vector<QUrl>{QUrl::fromLocalFile(folder + "/Band/a b.mp3"),
                                                           QUrl("file:///abs.mp3")}));
}

TEST_F(BrowseQueriesTest, FailuresNameTheOperation)
{
    database->close();
    expectFailureNamed("songSortKeys", [&] { database->browse().songSortKeys(); });
    expectFailureNamed("albumKeysSortedByTitle", [&] { database->browse().albumKeysSortedByTitle(); });
    expectFailureNamed("albumKeysWithArtist", [&] { database->browse().albumKeysWithArtist(); });
    expectFailureNamed("artistNames", [&] { database->browse().artistNames(); });
    expectFailureNamed("recentlyAddedFileSongs", [&] { database->browse().recentlyAddedFileSongs(); });
    expectFailureNamed("systemLibrarySongs", [&] { database->browse().systemLibrarySongs(); });
    expectFailureNamed("songRecordsMatchingAssetURLs",
                       [&] { database->browse().songRecordsMatchingAssetURLs({QUrl("file:///a.mp3")}); });
    expectFailureNamed("allAssetURLs", [&] { database->browse().allAssetURLs(); });
}

} // namespace
