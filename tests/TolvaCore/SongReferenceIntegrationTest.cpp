// References, playlists and the intents handler against the real library on a database file.

#include "LibraryTestFixture.h"

#include "TolvaCore/Foundation/LibraryAccess.h"
#include "TolvaCore/Shell/Intents/TolvaIntents.h"
#include "TolvaCore/Library/LibraryStateForTests.h"
#include "TolvaCore/Playback/PlayerControlling.h"
#include "TolvaCore/Playlists/ArchivablePlaylist.h"
#include "TolvaCore/References/SongRefManager.h"

#include "VeskKitCore/Dispatch/ConcurrentQueue.h"

#include <QDir>

using namespace Tolva;
using LibraryTesting::songRow;

namespace {

// Runs references against a real library whose database is a file in a temporary home, so a test
// can drop the library and open it again on the same rows. Changes reach references through
// queues, so each test calls settle() before it checks their effect.
class SongReferenceIntegrationTest : public ::testing::Test {
protected:
    SongReferenceIntegrationTest()
    {
        open();
        std::vector<SongRecord> rows;
        // The third title holds the separator itself, for the test that takes such a key through a
        // rebuild. All three songs share one album and artist, which the URL test counts on.
        for (const auto& [id, title, track] : std::vector<std::tuple<QString, QString, int>>{
                 {"a.mp3", "Alpha", 1}, {"b.mp3", "Beta", 2}, {"c.mp3", "Gamma " + SongRefKey::separator() + " Delta", 3}}) {
            SongRecord row = songRow(id, title);
            row.filename = id;
            row.albumArtistName = QStringLiteral("Band");
            row.artistName = QStringLiteral("Band");
            row.albumTitle = QStringLiteral("Record");
            row.albumTrackNumber = track;
            rows.push_back(row);
        }
        // The rows go straight into the database, so the entity version is bumped once they are
        // saved; the tests below do the same after their own direct writes.
        LibraryTesting::onDatabaseQueue(*library, [&] { library->database()->writes().saveSongRecords(rows); });
        LibraryTesting::bumpEntityVersion(*library);
    }

    ~SongReferenceIntegrationTest() override
    {
        // Queued work is run while the library still exists, before the fixture lets go of it.
        settle();
        library.reset();
    }

    // The path is the same on each call, so a second open finds the rows saved through the first.
    void open()
    {
        library = Library::makeForTesting({}, LibraryDatabase::Location::onDisk(home.dataFolder() + "/Tolva Library.sqlite"));
        access.hold(library);
        settle();
    }

    void settle()
    {
        // Work on one queue can queue more on another: a rebuild resolves in the background, then
        // finishes on the main queue. One pass could leave such follow-up work waiting, so the
        // three are drained four times over.
        for (int round = 0; round < 4; ++round) {
            // An empty barrier returns only after the operations queued before it have ended.
            SongRefManager::backgroundOperationQueue().syncBarrier([] {});
            if (library)
                library->waitForQueuedWrites();
            time.runPending();
        }
    }

    // What the library does after an update: resolve the references in use again.
    void rebuildReferences()
    {
        library->songRefs()->requestRebuild();
        settle();
    }

    // Members are destroyed from the last up, so the temporary home and the virtual time outlive
    // the library that uses them.
    TestSupport::TemporaryHome home;
    TestSupport::VirtualTime time;
    std::shared_ptr<Library> library;
    LibraryTesting::InstalledLibraryAccess access;
};

TEST_F(SongReferenceIntegrationTest, AReferenceFindsItsSongAfterTheLibraryReloads)
{
    const SongPtr before = library->lookups().songForId("b.mp3");
    ASSERT_NE(before, nullptr);
    const auto ref = SongRef::make(library->songRefs().get(), before);

    // The reference was made with the old library's manager but is resolved by the new one, so it
    // has to be found by its title, artist, album and track.
    library.reset();
    open();
    rebuildReferences();

    const SongPtr after = library->songRefs()->song(ref);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after, library->lookups().songForId("b.mp3")); // the new library's object
    EXPECT_EQ(after->title(), "Beta");
}

TEST_F(SongReferenceIntegrationTest, AReferenceFollowsAFileTheProgramRenamed)
{
    const auto ref = SongRef::make(library->songRefs().get(), library->lookups().songForId("a.mp3"));
    const auto playlist = std::make_shared<ArchivablePlaylist>(QStringLiteral("Mix"), SongList{library->lookups().songForId("a.mp3")},
                                                               library->access());

    // Resolving first puts the song from before the rename in the map, so the later check shows
    // that this entry was replaced.
    ASSERT_EQ(library->songRefs()->song(ref)->identifier(), "a.mp3");

    // Only the identifier changes, not the tags in the key. No rebuild is requested here: settling
    // alone must bring the reference and the playlist up to date.
    ASSERT_EQ(library->mirror().rekeyOrganizedSongs({{"a.mp3", "Band/Record/a.mp3"}}), 1);
    settle();

    const SongPtr renamed = library->songRefs()->song(ref);
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ(renamed->identifier(), "Band/Record/a.mp3");
    EXPECT_EQ(ref->songIdentifier(), "Band/Record/a.mp3");
    ASSERT_EQ(playlist->songs().size(), 1u);
    EXPECT_EQ(playlist->songs()[0], renamed);
}

TEST_F(SongReferenceIntegrationTest, ATitleHoldingTheSeparatorResolvesThroughARebuild)
{
    const SongPtr song = library->lookups().songForId("c.mp3");
    const auto ref = SongRef::make(library->songRefs().get(), song);
    // SongRef::make registered the song itself, so without a rebuild the map would answer and the
    // key would never be resolved against the library.
    rebuildReferences();
    EXPECT_EQ(library->songRefs()->song(ref), song);
}

TEST_F(SongReferenceIntegrationTest, CleanUpLeavesPlaylistsAloneWhileReadsFail)
{
    const auto playlist = std::make_shared<ArchivablePlaylist>(
        QStringLiteral("Mix"), SongList{library->lookups().songForId("a.mp3"), library->lookups().songForId("b.mp3")},
        library->access());
    EXPECT_EQ(library->access()->referenceCleanUpReadiness(), LibraryAccess::CleanUpReadiness::ready);

    // With its table renamed away, reads of songs fail while the database stays open. That differs
    // from a library that reads well and has no songs.
    LibraryTesting::onDatabaseQueue(*library, [&] {
        library->database()->write("test",
                                   [](SQLite::Database& db) { db.exec("ALTER TABLE songs RENAME TO songs_away"); });
    });
    LibraryTesting::bumpEntityVersion(*library);
    library->songRefs()->resetForTesting(); // nothing resolves from memory any more
    EXPECT_EQ(library->access()->referenceCleanUpReadiness(), LibraryAccess::CleanUpReadiness::unavailable);
    // Neither reference resolves now, just as if both songs had been deleted. Clean-up must go by
    // the readiness and keep both, or a passing read failure would empty the playlist.
    playlist->cleanUpInvalidRefs();
    settle();
    EXPECT_EQ(playlist->songRefs().size(), 2u);

    // Reads work again and one song is really gone, so the same clean-up now takes the playlist
    // from two references to one.
    LibraryTesting::onDatabaseQueue(*library, [&] {
        library->database()->write("test",
                                   [](SQLite::Database& db) { db.exec("ALTER TABLE songs_away RENAME TO songs"); });
        library->database()->writes().deleteSongs({"b.mp3"});
    });
    LibraryTesting::bumpEntityVersion(*library);
    playlist->cleanUpInvalidRefs();
    settle();
    ASSERT_EQ(playlist->songRefs().size(), 1u);
    EXPECT_EQ(playlist->songRefs()[0]->songTitle(), "Alpha");
}

TEST_F(SongReferenceIntegrationTest, AUrlGivenToTheProgramPlaysTheAlbum)
{
    // Keeps only what playSongs receives; a request that arrived by another method would leave the
    // list empty and fail the count.
    struct Recording final : PlayerControlling {
        SongList played;
        void play() override {}
        void playSongs(const SongList& songs, const SongPtr&, bool) override { played = songs; }
        void shufflePlayAll(const SongPtr&, bool) override {}
        void addToQueue(const SongList&, bool) override {}
    };
    const auto player = std::make_shared<Recording>();
    // Title and artist match the album of all three rows, hence three songs played. The count is
    // checked after settling, so that queued work has run by then.
    const auto response = TolvaIntents(std::make_shared<HeldLibraryAccess>(access.holder()), player, nullptr).handleUrl(QUrl(QStringLiteral("tolva://album/?title=Record&artist=Band")));
    settle();
    EXPECT_EQ(response, PlayMediaResponseCode::success);
    EXPECT_EQ(player->played.size(), 3u);
}

} // namespace
