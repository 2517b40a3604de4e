// The tally orders albums and artists as the database's grouping statements do, on a realistic library.
#include "TolvaKernel/LibraryQueryFixture.h"

#include "Support/SyntheticLibrary.h"

#include "TolvaCore/Library/Tally/LibraryTally.h"
#include "TolvaKernel/LibraryDatabase/AlbumRow.h"

using namespace Tolva;
using TestSupport::TestSong;

namespace {

// Checks the rankings a LibraryTally works out from the songs and their plays and likes. The first
// test uses six songs whose sums can be followed by hand and expects exact orders. The second
// compares the tally with the database's own picks over 1500 generated songs, sorting both sides
// first. Both store songs and metadata before LibraryTally::read, which takes them in as they are
// at that moment.
class LibraryTallyTest : public TestSupport::LibraryQueryTest {
protected:
    static std::vector<QString> keys(const std::vector<AlbumRow>& rows)
    {
        std::vector<QString> result;
        for (const AlbumRow& row : rows)
            result.push_back(row.key());
        return result;
    }
};

TEST_F(LibraryTallyTest, OrdersAlbumsAndArtists)
{
    const auto day = [](int d) { return QDateTime(QDate(2024, 1, d), QTime(9, 0), Qt::UTC); };
    add(TestSong("a1").title("1").album("Blue").albumArtist("Miles").artist("Miles").added(day(5)));
    // Differs from a1 in the case of the title alone and belongs to the same album, which thus has
    // 2 + 3 = 5 plays and day 1 as its earliest date.
    add(TestSong("a2").title("2").album("BLUE").albumArtist("Miles").artist("Miles").added(day(1)));
    add(TestSong("b1").title("1").album("Red").albumArtist("Ann").artist("Ann").added(day(3)));
    add(TestSong("c1").title("1").album("Mix").albumArtist("Ann").artist("Bob").compilation().added(day(4)));
    // Another album artist than c1, yet the same compilation: Mix has 10 + 1 = 11 plays.
    add(TestSong("c2").title("2").album("Mix").albumArtist("Cid").artist("Miles").compilation().added(day(6)));
    // Has no album, so it adds to no album's plays, but its one play counts for Ann.
    add(TestSong("loose").title("Loose").albumArtist("Ann").artist("Ann").added(day(9)));
    setMetadata("a1", {.plays = 2});
    setMetadata("a2", {.favorite = true, .plays = 3});
    setMetadata("b1", {.favorite = true, .plays = 4});
    setMetadata("c1", {.plays = 10}); // Bob is on a compilation only: no artist of his own
    setMetadata("c2", {.plays = 1});
    setMetadata("loose", {.plays = 1});
    const LibraryTally tally = LibraryTally::read(*database);

    const QString blue = AlbumRow::key("Blue", "Miles");
    const QString red = AlbumRow::key("Red", "Ann");
    const QString mix = AlbumRow::key("Mix", AlbumRow::displayArtistName(std::nullopt, true));
    // By plays: Mix 11, Blue 5, Red 4.
    EXPECT_EQ(tally.mostPlayedAlbumKeys(10), (std::vector<QString>{mix, blue, red}));
    EXPECT_EQ(tally.mostPlayedAlbumKeys(1), std::vector<QString>{mix});
    // Just the liked songs' plays count here: Red has 4 and Blue 3, from a2 alone. With all its 5
    // plays Blue would come first.
    EXPECT_EQ(tally.likedAlbumKeysByPlays(10), (std::vector<QString>{red, blue}));
    // Each album stands at its earliest song, and the latest of these comes first: Mix day 4, Red
    // day 3, Blue day 1. The later songs a1 and c2 do not move their albums up.
    EXPECT_EQ(tally.albumKeysByEarliestAdded(10), (std::vector<QString>{mix, red, blue}));
    // Miles has 2 + 3 from Blue and 1 from the compilation; Ann has 4 from Red and 1 from the
    // loose song.
    EXPECT_EQ(tally.mostPlayedArtistNames(10), (std::vector<QString>{"Miles", "Ann"})); // 6 and 5 plays
    EXPECT_TRUE(tally.mostPlayedAlbumKeys(0).empty());
}

// On a library shaped like a real one, the tally picks what the grouping statements pick (as sets:
// the statements leave ties in no particular order).
TEST_F(LibraryTallyTest, AgreesWithTheGroupingStatements)
{
    const std::vector<SongRecord> songs = TestSupport::syntheticSongRecords(1500, 3);
    add(songs);
    for (const UserMetadataRecord& row : TestSupport::syntheticUserMetadata(songs))
        setMetadata(row.songID, {.favorite = row.isFavorite, .hidden = row.isHidden, .plays = int(row.playCount)});
    const LibraryTally tally = LibraryTally::read(*database);
    // High enough to cut nothing off. A lower limit could split a tie differently on the two
    // sides, and then even the sorted lists would differ.
    const int all = 100000;
    ASSERT_FALSE(tally.mostPlayedAlbumKeys(all).empty());
    EXPECT_EQ(sorted(tally.mostPlayedAlbumKeys(all)), sorted(database->picks().mostPlayedAlbumKeys(all)));
    EXPECT_EQ(sorted(tally.likedAlbumKeysByPlays(all)), sorted(database->picks().albumKeysByPlayCount(all)));
    EXPECT_EQ(sorted(tally.albumKeysByEarliestAdded(all)), sorted(database->picks().albumKeysByEarliestAdded(all)));
    EXPECT_EQ(sorted(tally.mostPlayedAlbumKeys(all)), sorted(keys(database->picks().mostPlayedAlbumRows(all))));
    std::vector<QString> artists;
    for (const ArtistRow& row : database->picks().mostPlayedArtistRows(all))
        artists.push_back(row.name);
    EXPECT_EQ(sorted(tally.mostPlayedArtistNames(all)), sorted(artists));
}

} // namespace
