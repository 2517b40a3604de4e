// Picks for Home rank albums and artists by plays, likes and age; only recent plays make an album recent.
#include "LibraryQueryFixture.h"

#include "TolvaKernel/LibraryDatabase/AlbumRow.h"

#include "TolvaModel/Library/EntityStrings.h"

using namespace Tolva;
using TestSupport::TestSong;

namespace {

// Stores a handful of songs, gives them plays, likes and last-played times, then checks which
// albums and artists database->picks() returns, in what order and cut to what limit. Songs go in
// first through addAlbum or add, and setMetadata then attaches counts to them by song id. Results
// are compared in exact order where a ranking decides it, and sorted first where the pick is
// random or the songs tie. The last test closes the database to see how the queries fail.
class PickQueriesTest : public TestSupport::LibraryQueryTest {
protected:
    // Pads the day to two digits, so played(9) gives "2024-01-09 12:00:00.000" and the texts sort
    // in the order of the days.
    static QString played(int day) { return QStringLiteral("2024-01-%1 12:00:00.000").arg(day, 2, 10, QLatin1Char('0')); }

    // An album of `tracks` songs "<prefix>1" ... by one album artist.
    void addAlbum(const QString& prefix, const QString& title, const QString& artist, int tracks,
                  const QDateTime& added = QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC))
    {
        // Song n is added n days after `added`: three tracks from 1 January 2020 get 2, 3 and 4
        // January, so track 1 is the album's earliest. The ids are prefix plus number, so two
        // albums in one test need different prefixes.
        for (int track = 1; track <= tracks; ++track)
            add(TestSong(prefix + QString::number(track)).album(title).albumArtist(artist).track(track).added(
                added.addDays(track)));
    }
};

TEST_F(PickQueriesTest, AlbumKeysByPlaysLikesAndAge)
{
    addAlbum("blue", "Blue", "Joni", 3, QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC));
    addAlbum("red", "Red", "Taylor", 2, QDateTime(QDate(2021, 1, 1), QTime(0, 0), Qt::UTC));
    addAlbum("quiet", "Quiet", "Nobody", 2, QDateTime(QDate(2019, 1, 1), QTime(0, 0), Qt::UTC));
    // Plays per album come to 5 + 1 = 6 for Blue, 7 for Red and 0 for Quiet.
    setMetadata("blue1", {.plays = 5});
    setMetadata("blue2", {.favorite = true, .plays = 1});
    setMetadata("red1", {.plays = 7});
    setMetadata("quiet1", {.favorite = true}); // liked, never played
    // A song added today to the oldest album does not make it recent.
    add(TestSong("quiet-late").album("Quiet").albumArtist("Nobody").added(QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC)));

    const QString blue = AlbumRow::key("Blue", "Joni");
    const QString red = AlbumRow::key("Red", "Taylor");
    const QString quiet = AlbumRow::key("Quiet", "Nobody");
    // Plays are summed over the album, so Red with 7 leads Blue with 6; Quiet has none and is left
    // out.
    EXPECT_EQ(database->picks().mostPlayedAlbumKeys(15), (std::vector<QString>{red, blue}));
    EXPECT_EQ(database->picks().mostPlayedAlbumKeys(1), std::vector<QString>{red});
    // Red has the most plays but no liked song and is missing here, while Quiet is kept for its
    // like without a single play.
    EXPECT_EQ(database->picks().albumKeysByPlayCount(500), (std::vector<QString>{blue, quiet}));
    // Newest first by each album's earliest song: Red 2021, Blue 2020, Quiet 2019. Going by the
    // latest song would put Quiet first, because of its 2024 addition.
    EXPECT_EQ(database->picks().albumKeysByEarliestAdded(15), (std::vector<QString>{red, blue, quiet}));
    // The order is random, so both sides are sorted; a limit above the three albums gives each of
    // them once.
    EXPECT_EQ(sorted(database->picks().randomAlbumKeys(10)), sorted({blue, red, quiet}));
    EXPECT_EQ(database->picks().randomAlbumKeys(2).size(), 2u);
}

TEST_F(PickQueriesTest, CompilationAlbumKeysUseTheVariousArtistsText)
{
    add(TestSong("c").album("Mix").artist("A").compilation());
    setMetadata("c", {.plays = 1});
    EXPECT_EQ(database->picks().mostPlayedAlbumKeys(5),
              std::vector<QString>{AlbumRow::key("Mix", EntityStrings::variousArtists())});
}

TEST_F(PickQueriesTest, ArtistNamesByPlaysLikesAndSize)
{
    addAlbum("a", "A", "Big", 3);
    addAlbum("s", "S", "Single", 1);
    // "Single" is also the album artist of "S", while "Stranger" appears only as a track artist on
    // a compilation. That difference decides which of the two counts as an artist.
    add(TestSong("guest").album("Mix").artist("Single").compilation());
    add(TestSong("stranger").album("Mix").artist("Stranger").compilation());
    setMetadata("a1", {.favorite = true, .plays = 1});
    setMetadata("s1", {.plays = 4});
    setMetadata("guest", {.favorite = true});
    // With 9 plays and a like, "Stranger" would lead both lists if compilation track artists
    // counted by themselves.
    setMetadata("stranger", {.favorite = true, .plays = 9});

    EXPECT_EQ(database->picks().mostPlayedArtistNames(10), (std::vector<QString>{"Single", "Big"}));
    // The liked compilation song counts for its valid track artist, and "Stranger" is nobody.
    const auto liked = database->picks().mostLikedArtistNames(10);
    // Both artists have one liked song, a tie, so the order is not checked.
    EXPECT_EQ(sorted(liked), sorted({"Big", "Single"}));
    // "Single" has two songs counting the compilation track; no artist with one song is listed.
    EXPECT_EQ(database->picks().artistNamesBySongCount(10), (std::vector<QString>{"Big", "Single"}));
    add(TestSong("lonely").album("L").albumArtist("Lonely"));
    EXPECT_EQ(database->picks().artistNamesBySongCount(10).size(), 2u);
    // Random names need no second song, so "Lonely" is in, but "Stranger" is still left out.
    EXPECT_EQ(sorted(database->picks().randomArtistNames(10)), sorted({"Big", "Lonely", "Single"}));
}

TEST_F(PickQueriesTest, PlayedAlbumRowsCountPlayedSongsOnlyWhenRecent)
{
    addAlbum("t", "Twelve", "Band", 12);
    // Three of the twelve songs get 2 + 5 + 9 = 16 plays, the latest on 9 January; "Other" below
    // gets 100 plays on 1 January.
    for (int track : {2, 5, 9})
        setMetadata(QStringLiteral("t%1").arg(track), {.plays = track, .lastPlayed = played(track)});
    addAlbum("o", "Other", "Band", 2);
    setMetadata("o2", {.plays = 100, .lastPlayed = played(1)});

    const std::vector<AlbumRow> recent = database->picks().recentlyPlayedAlbumRows(10);
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_EQ(recent[0].title, QStringLiteral("Twelve"));
    // The recent rows count just the three played songs, where the most played rows below count
    // all twelve.
    EXPECT_EQ(recent[0].trackCount, 3);
    EXPECT_EQ(recent[0].representativeSongID, QStringLiteral("t1")); // chosen among all its songs

    const std::vector<AlbumRow> most = database->picks().mostPlayedAlbumRows(10);
    ASSERT_EQ(most.size(), 2u);
    // Ranked by total plays, 100 against 16, which reverses the recent order.
    EXPECT_EQ(most[0].title, QStringLiteral("Other"));
    EXPECT_EQ(most[1].trackCount, 12);
    EXPECT_EQ(database->picks().mostPlayedAlbumRows(1).size(), 1u);
}

TEST_F(PickQueriesTest, PlayedAlbumRowsGroupSpellingsOfOneKeyTogether)
{
    add(TestSong("1").album("Blue").albumArtist("Miles").track(1));
    // The titles differ only in case and share one album key, so both songs must land in one row
    // with a track count of 2.
    add(TestSong("2").album("BLUE").albumArtist("Miles").track(2));
    setMetadata("1", {.plays = 1, .lastPlayed = played(1)});
    setMetadata("2", {.plays = 1, .lastPlayed = played(2)});
    ASSERT_EQ(database->picks().mostPlayedAlbumRows(10).size(), 1u);
    EXPECT_EQ(database->picks().mostPlayedAlbumRows(10)[0].trackCount, 2);
    EXPECT_EQ(database->picks().recentlyPlayedAlbumRows(10).size(), 1u);
}

TEST_F(PickQueriesTest, PlayedArtistRows)
{
    addAlbum("b", "B", "Bee", 3);
    addAlbum("c", "C", "Cee", 2);
    add(TestSong("guest").album("Mix").artist("Cee").compilation());
    setMetadata("b3", {.plays = 2, .lastPlayed = played(3)});
    setMetadata("c1", {.plays = 1, .lastPlayed = played(9)});
    // This compilation song has plays but no last-played time, so it counts for the most played
    // rows and not for the recent ones.
    setMetadata("guest", {.plays = 5});

    const std::vector<ArtistRow> most = database->picks().mostPlayedArtistRows(10);
    ASSERT_EQ(most.size(), 2u);
    // Cee leads with 1 + 5 = 6 plays against 2 for Bee.
    EXPECT_EQ(most[0].name, QStringLiteral("Cee"));
    EXPECT_EQ(most[0].trackCount, 3);
    // The compilation song raises Cee's tracks from 2 to 3, but "Mix" is not counted as an album
    // of Cee's.
    EXPECT_EQ(most[0].albumCount, 1);
    EXPECT_EQ(most[1].name, QStringLiteral("Bee"));

    const std::vector<ArtistRow> recent = database->picks().recentlyPlayedArtistRows(10);
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_EQ(recent[0].name, QStringLiteral("Cee"));
    // Only c1 has a last-played time, so the count is 1 and not 3.
    EXPECT_EQ(recent[0].trackCount, 1);
    // The representative is chosen among all of Bee's songs, though only b3 was played.
    EXPECT_EQ(recent[1].representativeSongID, QStringLiteral("b1"));
}

TEST_F(PickQueriesTest, FailuresNameTheOperation)
{
    // With the database closed each query has to fail, and the failure must carry the name of the
    // query that was called.
    database->close();
    expectFailureNamed("mostPlayedAlbumKeys", [&] { database->picks().mostPlayedAlbumKeys(1); });
    expectFailureNamed("randomArtistNames", [&] { database->picks().randomArtistNames(1); });
    expectFailureNamed("recentlyPlayedAlbumRows", [&] { database->picks().recentlyPlayedAlbumRows(1); });
    expectFailureNamed("mostPlayedArtistRows", [&] { database->picks().mostPlayedArtistRows(1); });
}

} // namespace
