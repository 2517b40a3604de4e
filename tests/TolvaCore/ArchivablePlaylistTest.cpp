// Stored playlists: songs cached until the library moves, saved only on a real change, cleaned of the deleted.
#include "CoreTestSupport.h"

#include "TolvaCore/Playlists/ArchivablePlaylist.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <QCoreApplication>
#include <thread>

using namespace CoreTest;

namespace {

class ArchivablePlaylistTest : public CoreFixture {
protected:
    SongList songs{makeSong("A", QStringLiteral("X"), QStringLiteral("One"), 1),
                   makeSong("B", QStringLiteral("X"), QStringLiteral("One"), 2),
                   makeSong("C", QStringLiteral("Y"), QStringLiteral("Two"), 1)};

    ArchivablePlaylistTest() { library.setSongs(songs); }

    ArchivablePlaylistPtr playlist(const SongList& content)
    {
        return std::make_shared<ArchivablePlaylist>(QStringLiteral("Mix"), content, sharedLibrary);
    }

    // Runs a clean-up through its background scan and its main-queue step.
    void cleanUp(ArchivablePlaylist& list)
    {
        list.cleanUpInvalidRefs();
        drainBackground();
    }
};

TEST_F(ArchivablePlaylistTest, ResolutionIsCachedUntilACounterMoves)
{
    const auto list = playlist(songs);
    EXPECT_EQ(list->songs(), songs);

    // With every counter unchanged the cached songs are answered even though nothing resolves now.
    library.refs->resetForTesting();
    library.setSongs({});
    EXPECT_EQ(list->songs(), songs);

    library.version = 1; // the library's entities changed
    EXPECT_TRUE(list->songs().empty());
    EXPECT_EQ(list->songRefs().size(), 3u); // unresolved references stay until a clean-up
}

TEST_F(ArchivablePlaylistTest, AnsweredInItsSortOrder)
{
    const auto list = playlist(songs);
    list->setSortDirection(PlaylistSortDirection::descending);
    EXPECT_EQ(list->songs(), (SongList{songs[2], songs[1], songs[0]}));
    EXPECT_EQ(list->resolvedSongs(), songs);
    list->setSortField(PlaylistSortField::title);
    EXPECT_EQ(list->songs(), (SongList{songs[2], songs[1], songs[0]}));
    list->setSongs({}); // ignored
    EXPECT_EQ(list->unsortedSongs(), songs);
}

TEST_F(ArchivablePlaylistTest, ChangingASettingAnnouncesAndSavesOnlyWhenTheValueDiffers)
{
    const auto list = playlist(songs);
    list->setViewMode(0);
    list->setSortField(PlaylistSortField::manual);
    list->setPlaysShuffled(false);
    time.runPending();
    EXPECT_EQ(library.announcements.load(), 0);
    EXPECT_EQ(library.saves.load(), 0);

    list->setViewMode(2);
    EXPECT_EQ(library.saves.load(), 1);      // right away
    EXPECT_EQ(library.announcements.load(), 0); // on the main queue
    time.runPending();
    EXPECT_EQ(library.announcements.load(), 1);
}

TEST_F(ArchivablePlaylistTest, StoredFormRoundTrips)
{
    const auto list = playlist(songs);
    list->setSortField(PlaylistSortField::album);
    list->setSortDirection(PlaylistSortDirection::descending);
    list->setPlaysShuffled(true);
    list->setViewMode(3);
    const auto decoded = ArchivablePlaylist::fromJson(list->toJson(), sharedLibrary);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->name(), "Mix");
    EXPECT_EQ(decoded->sortField(), PlaylistSortField::album);
    EXPECT_EQ(decoded->sortDirection(), PlaylistSortDirection::descending);
    EXPECT_TRUE(decoded->playsShuffled());
    EXPECT_EQ(decoded->viewMode(), 3);
    EXPECT_EQ(decoded->resolvedSongs(), songs);
    EXPECT_EQ(decoded->songRefMetadata(), list->songRefMetadata());
    EXPECT_EQ(decoded->songRefMetadata()[2], (PlaylistSongRefMetadata{"C", "Y", "Two", 1}));
}

TEST_F(ArchivablePlaylistTest, StoredFormReadingRules)
{
    const auto read = [this](const char* json) {
        return ArchivablePlaylist::fromJson(QJsonDocument::fromJson(json).object(), sharedLibrary);
    };
    EXPECT_EQ(read(R"({"name":"N"})"), nullptr);
    EXPECT_EQ(read(R"({"name":"N","songRefs":{}})"), nullptr);

    const auto lenient = read(R"({"name":"   ","songRefs":[{"songTitle":"A"},{"songTitle":" "},7,{"songTitle":"B"}],
                                 "sortField":9,"sortDirection":2,"viewMode":"x"})");
    ASSERT_NE(lenient, nullptr);
    EXPECT_EQ(lenient->name(), std::nullopt);
    EXPECT_EQ(lenient->songRefs().size(), 2u); // unusable elements are left out, not the playlist
    EXPECT_EQ(lenient->sortField(), PlaylistSortField::manual);
    EXPECT_EQ(lenient->sortDirection(), PlaylistSortDirection::ascending);
    EXPECT_EQ(lenient->viewMode(), 0);
}

TEST_F(ArchivablePlaylistTest, LongNamesKeepTheirLast140CharactersAndBlankNamesAreNone)
{
    QString name = QString(10, u'x');
    for (int i = 0; i < 140; ++i)
        name += QStringLiteral("e\u0301"); // one user-perceived character, two code units
    const auto list = std::make_shared<ArchivablePlaylist>(name, SongList{}, sharedLibrary);
    const QJsonObject stored = list->toJson();
    EXPECT_EQ(stored.value("name").toString(), name.mid(10));

    const auto blank = std::make_shared<ArchivablePlaylist>(QStringLiteral("   "), SongList{}, sharedLibrary);
    EXPECT_FALSE(blank->toJson().contains("name"));
    EXPECT_EQ(ArchivablePlaylist::archivedName(QString(140, u'y')), QString(140, u'y'));
}

TEST_F(ArchivablePlaylistTest, CleanUpDropsReferencesOfDeletedSongs)
{
    const auto list = playlist(songs);
    const auto revision = list->refsRevision();
    library.refs->resetForTesting();
    library.setSongs({songs[0], songs[2]});

    cleanUp(*list);
    EXPECT_FALSE(list->isCleaningUpRefs());
    ASSERT_EQ(list->songRefs().size(), 2u);
    EXPECT_EQ(list->songRefs()[1]->songTitle(), "C");
    EXPECT_EQ(list->refsRevision(), revision + 1);
    EXPECT_EQ(library.saves.load(), 0); // the clean-up neither announces nor saves
}

TEST_F(ArchivablePlaylistTest, CleanUpWaitsForAnUpdateAndRetriesEveryTwoSeconds)
{
    const auto list = playlist(songs);
    library.refs->resetForTesting();
    library.setSongs({songs[0]});
    library.readiness = LibraryAccess::CleanUpReadiness::updating;

    cleanUp(*list);
    EXPECT_TRUE(list->isPendingRefCleanup());
    time.advanceSeconds(4.1);
    drainBackground();
    EXPECT_EQ(list->songRefs().size(), 3u);

    library.readiness = LibraryAccess::CleanUpReadiness::ready;
    time.advanceSeconds(2);
    drainBackground();
    EXPECT_FALSE(list->isPendingRefCleanup());
    EXPECT_EQ(list->songRefs().size(), 1u);
}

TEST_F(ArchivablePlaylistTest, CleanUpNeverRunsWhileTheLibraryCannotRead)
{
    const auto list = playlist(songs);
    library.refs->resetForTesting();
    library.setSongs({}); // a library whose read failed looks empty
    library.readiness = LibraryAccess::CleanUpReadiness::unavailable;

    cleanUp(*list);
    time.advanceSeconds(10);
    drainBackground();
    EXPECT_EQ(list->songRefs().size(), 3u);

    // Nor when the library becomes unable to read while the scan runs.
    library.readiness = LibraryAccess::CleanUpReadiness::ready;
    list->cleanUpInvalidRefs();
    library.readiness = LibraryAccess::CleanUpReadiness::unavailable;
    drainBackground();
    EXPECT_EQ(list->songRefs().size(), 3u);

    // Nor when the library counts its songs but fails to look them up.
    library.readiness = LibraryAccess::CleanUpReadiness::ready;
    library.failingReads = true;
    cleanUp(*list);
    EXPECT_EQ(list->songRefs().size(), 3u);
}

TEST_F(ArchivablePlaylistTest, AReferenceThatResolvesAgainBeforeRemovalStays)
{
    const auto list = playlist(songs);
    library.refs->resetForTesting();
    library.setSongs({});
    list->cleanUpInvalidRefs();
    SongRefManager::backgroundOperationQueue().syncBarrier([] {});
    library.setSongs({songs[1]}); // B comes back while the result waits for the main queue
    time.runPending();
    ASSERT_EQ(list->songRefs().size(), 1u);
    EXPECT_EQ(list->songRefs()[0]->songTitle(), "B");
}

TEST_F(ArchivablePlaylistTest, TheReferenceManagerAnnouncementStartsACleanUp)
{
    const auto list = playlist(songs);
    library.refs->resetForTesting();
    library.setSongs({songs[0], songs[1]});
    emit library.refs->events().cacheUpdated();
    EXPECT_EQ(list->songRefs().size(), 3u) << "the receiver runs on a later turn of the main thread";
    QCoreApplication::sendPostedEvents();
    drainBackground();
    EXPECT_EQ(list->songRefs().size(), 2u);
}

TEST_F(ArchivablePlaylistTest, AlbumsAndArtistsAreDistinct)
{
    const auto one = std::make_shared<Album>(QStringLiteral("One"), QStringLiteral("X"), SongList{}, false, 0, std::nullopt);
    const auto x = std::make_shared<Artist>(QStringLiteral("X"), AlbumList{}, SongList{});
    songs[0]->setAlbum(one);
    songs[1]->setAlbum(one);
    songs[0]->setAlbumArtist(x);
    songs[1]->setAlbumArtist(x);
    const auto list = playlist(songs);
    EXPECT_EQ(list->albums(), AlbumList{one}); // the third song has no album object
    EXPECT_EQ(list->artists(), ArtistList{x});
}

// Two libraries in one process: a playlist answers from, and is stored by, the library it is made for.
TEST_F(ArchivablePlaylistTest, APlaylistResolvesAndStoresThroughItsOwnLibrary)
{
    const auto other = std::make_shared<FakeLibrary>();
    // The same names in the other library, another file.
    const SongList theirSongs{makeSong("A", QStringLiteral("X"), QStringLiteral("One"), 1, QStringLiteral("theirs/A"))};
    other->setSongs(theirSongs);
    const QJsonObject stored = playlist(SongList{songs[0]})->toJson();

    const auto ours = ArchivablePlaylist::fromJson(stored, sharedLibrary);
    const auto theirs = ArchivablePlaylist::fromJson(stored, other);
    ASSERT_TRUE(ours && theirs);
    EXPECT_EQ(ours->songs(), SongList{songs[0]});
    EXPECT_EQ(theirs->songs(), theirSongs);

    theirs->setViewMode(2);
    time.runPending();
    EXPECT_EQ(other->saves.load(), 1);
    EXPECT_EQ(other->announcements.load(), 1);
    EXPECT_EQ(library.saves.load(), 0);
    EXPECT_EQ(library.announcements.load(), 0);

    // Its clean-up asks its own library whether it may drop references.
    other->readiness = LibraryAccess::CleanUpReadiness::unavailable;
    other->setSongs({});
    other->refs->resetForTesting();
    other->version = 1;
    cleanUp(*theirs);
    EXPECT_EQ(theirs->songRefs().size(), 1u);
    other->readiness = LibraryAccess::CleanUpReadiness::ready;
    library.readiness = LibraryAccess::CleanUpReadiness::unavailable;
    cleanUp(*theirs);
    EXPECT_TRUE(theirs->songRefs().empty());
    drainBackground();
}

// Without a library a playlist keeps the songs it was made of, and an edit stores nothing anywhere.
TEST_F(ArchivablePlaylistTest, APlaylistWithoutALibraryKeepsItsSongsAndStoresNothing)
{
    const auto alone = std::make_shared<ArchivablePlaylist>(QStringLiteral("Alone"), songs);
    library.setSongs({});
    EXPECT_EQ(alone->songs(), songs);
    alone->setViewMode(1);
    time.runPending();
    EXPECT_EQ(library.saves.load(), 0);
    EXPECT_EQ(library.announcements.load(), 0);
    EXPECT_EQ(ArchivablePlaylist::fromJson(alone->toJson())->songs(), SongList{});
}

// An announcement on its way to the main thread when the playlist is destroyed on another thread.
TEST_F(ArchivablePlaylistTest, APlaylistDestroyedWhileAnAnnouncementIsQueuedIsNotCalled)
{
    auto list = playlist(songs);
    emit library.refs->events().cacheUpdated();
    std::thread([doomed = std::move(list)]() mutable { doomed.reset(); }).join();
    QCoreApplication::sendPostedEvents();
    drainBackground();
    EXPECT_EQ(library.lookups.load(), 0) << "the destroyed playlist started a clean-up";
}

} // namespace
