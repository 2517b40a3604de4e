// The kept tally follows every kind of library change and always answers what a fresh tally would.
#include "TolvaKernel/LibraryQueryFixture.h"

#include "Support/SyntheticLibrary.h"

#include "TolvaCore/Library/Tally/KeptTally.h"

#include <functional>

using namespace Tolva;
using TestSupport::TestSong;

namespace {

using ChangeKind = LibraryChangePayload::ChangeKind;

// Holds a tally that is brought up to date change by change to the answers of one read from
// scratch. Each test writes rows straight into the database, announces the change with noteChange
// or noteUserDataChange, and then asks current() for the tally, which is where the noted changes
// are read. expectFresh does the comparing, ranking by ranking and with the order included. The
// order write, note, read matters: a write that was not announced is not seen by current(), as the
// last test shows.
class KeptTallyTest : public TestSupport::LibraryQueryTest {
protected:
    static QDateTime day(int d) { return QDateTime(QDate(2024, 1, d), QTime(9, 0), Qt::UTC); }

    // Every answer of the kept tally equals that of a tally read afresh, in full and in order.
    void expectFresh(const LibraryTally& kept, const std::string& step)
    {
        // Names the step in each failure below, since all steps share these same checks.
        SCOPED_TRACE(step);
        const LibraryTally fresh = LibraryTally::read(*database);
        // A limit far above the number of albums and artists these tests store, so no ranking is
        // cut short and a wrong entry at its tail shows too.
        const int all = 100000;
        // Keeps the comparisons from passing on two empty answers.
        ASSERT_FALSE(fresh.albumKeysByEarliestAdded(all).empty());
        EXPECT_EQ(kept.mostPlayedAlbumKeys(all), fresh.mostPlayedAlbumKeys(all));
        EXPECT_EQ(kept.likedAlbumKeysByPlays(all), fresh.likedAlbumKeysByPlays(all));
        EXPECT_EQ(kept.albumKeysByEarliestAdded(all), fresh.albumKeysByEarliestAdded(all));
        EXPECT_EQ(kept.mostPlayedArtistNames(all), fresh.mostPlayedArtistNames(all));
    }
};

// A run of changes, each announced as the library announces it; after each the kept tally answers
// what a fresh one does.
TEST_F(KeptTallyTest, FollowsEveryKindOfChange)
{
    const std::vector<SongRecord> songs = TestSupport::syntheticSongRecords(1500, 5);
    add(songs);
    for (const UserMetadataRecord& row : TestSupport::syntheticUserMetadata(songs))
        setMetadata(row.songID, {.favorite = row.isFavorite, .hidden = row.isHidden, .plays = int(row.playCount)});
    add(TestSong("k1").title("1").album("Kept").albumArtist("Ann").artist("Ann").added(day(2)));
    add(TestSong("k2").title("2").album("Kept").albumArtist("Ann").artist("Ann").added(day(3)));
    // Mix is a compilation; m2 joins it below with another album artist, Cy instead of Ann.
    add(TestSong("m1").title("1").album("Mix").albumArtist("Ann").artist("Zed").compilation().added(day(4)));
    setMetadata("k1", {.plays = 7});
    setMetadata("m1", {.favorite = true, .plays = 2});

    const auto kept = KeptTally::make();
    expectFresh(*kept->current(*database), "first read");

    struct Step {
        const char* name;
        std::function<void()> change;
        std::optional<LibraryChangePayload> payload; // none: a change of plays or likes
    };
    // The steps share one database and one kept tally, so each starts from what the earlier ones
    // left. For example, k3 comes with day 1 and becomes the earliest song of Kept; its removal
    // two steps later has to bring the album back to day 2, the date of k1.
    const std::vector<Step> steps = {
        {"songs added to an album, a new album and a compilation",
         [&] {
             add(TestSong("k3").title("3").album("Kept").albumArtist("Ann").artist("Ann").added(day(1)));
             add(TestSong("n1").title("1").album("New").albumArtist("Bo").artist("Bo").added(day(20)));
             add(TestSong("m2").title("2").album("Mix").albumArtist("Cy").artist("Ann").compilation().added(day(5)));
             // These plays get no note of their own: the songsAdded news has to bring them in
             // together with the song.
             setMetadata("n1", {.favorite = true, .plays = 40});
         },
         LibraryChangePayload(ChangeKind::songsAdded, {"k3", "n1", "m2"})},
        {"a play and a like", [&] {
             setMetadata("k2", {.favorite = true, .plays = 3});
             setMetadata(songs[10].id, {.plays = 90});
         }, std::nullopt},
        {"the earliest song of an album and the only one of another removed",
         [&] { execute("DELETE FROM songs WHERE id IN ('k3', 'n1')"); },
         LibraryChangePayload(ChangeKind::songsRemoved, {"k3", "n1"})},
        {"plays and likes unchanged", [] {}, std::nullopt},
        {"album moved, album artist changed, title differing in case, compilation flag dropped",
         [&] {
             execute("UPDATE songs SET album_title = 'New Home' WHERE id = 'k1'");
             execute("UPDATE songs SET album_artist_name = 'Dee' WHERE id = 'k2'");
             execute("UPDATE songs SET album_title = 'MIX' WHERE id = 'm2'");
             // Without the flag and with Zed as album artist, m1 parts from m2, which stays a
             // compilation under MIX.
             execute("UPDATE songs SET is_part_of_compilation = 0, album_artist_name = 'Zed' WHERE id = 'm1'");
         },
         LibraryChangePayload(ChangeKind::metadataUpdated, {"k1", "k2", "m2", "m1"})},
        {"a song's album title removed", [&] { execute("UPDATE songs SET album_title = NULL WHERE id = 'k2'"); },
         LibraryChangePayload(ChangeKind::metadataUpdated, {"k2"})},
        {"a removed song announced with a changed one",
         [&] {
             // The row is gone, yet the news names m2 as updated, so the tally has to drop a named
             // song it no longer finds.
             execute("DELETE FROM songs WHERE id = 'm2'");
             execute("UPDATE songs SET date_added = '2001-01-01 00:00:00.000' WHERE id = 'm1'");
         },
         LibraryChangePayload(ChangeKind::metadataUpdated, {"m1", "m2"})},
        {"many songs changed under a full refresh",
         [&] { execute("UPDATE songs SET album_artist_name = UPPER(album_artist_name) WHERE rowid % 3 = 0"); },
         LibraryChangePayload::fullRefresh()},
    };
    // The kept tally is read after every step, so an error is caught at the step that caused it
    // instead of being covered by a later one.
    for (const Step& step : steps) {
        step.change();
        if (step.payload)
            kept->noteChange(step.payload);
        else
            kept->noteUserDataChange();
        expectFresh(*kept->current(*database), step.name);
    }
}

// Plays and likes read before their song is: the song takes them when it is read, though they are
// unchanged by then.
TEST_F(KeptTallyTest, ASongReadAfterItsPlaysTakesThem)
{
    add(TestSong("a").title("1").album("One").albumArtist("Ann").artist("Ann").added(day(1)));
    const auto kept = KeptTally::make();
    // This read settles the tally before z exists, so z can enter it only through the notes below.
    kept->current(*database);
    add(TestSong("z").title("1").album("Late").albumArtist("Eve").artist("Eve").added(day(2)));
    setMetadata("z", {.favorite = true, .plays = 12});
    kept->noteUserDataChange();
    kept->current(*database);
    // No second noteUserDataChange follows, so the 12 plays and the like have to reach the song
    // through this note alone.
    kept->noteChange(LibraryChangePayload(ChangeKind::songsAdded, {"z"}));
    expectFresh(*kept->current(*database), "the song read");
}

TEST_F(KeptTallyTest, ReadsNothingUntilAChangeIsNoted)
{
    add(TestSong("a").title("1").album("One").albumArtist("Ann").added(day(1)));
    const auto kept = KeptTally::make();
    const auto first = kept->current(*database);
    add(TestSong("b").title("1").album("Two").albumArtist("Ann").added(day(2)));
    // Compares the two results themselves, not their rankings: with nothing noted the same tally
    // is handed out again, and the stored song b stays unseen.
    EXPECT_EQ(kept->current(*database), first);
    // A change without a payload stands for every song.
    kept->noteChange(std::nullopt);
    // Both albums, One and Two, are counted once the note has made the tally read again.
    EXPECT_EQ(kept->current(*database)->albumKeysByEarliestAdded(5).size(), 2u);
}

} // namespace
