// A restore applies only the chosen state, songs as they arrive and playlists at the end.
#include "TolvaCore/Sync/RestoreStateApplier.h"

#include "Support/VirtualTime.h"

#include "TolvaCore/Foundation/Archives/ArchivableSong.h"
#include "TolvaCore/Library/Changes/LibraryEvents.h"

#include "TolvaModel/Entities/Playlist.h"
#include "TolvaModel/Entities/Song.h"

#include <gtest/gtest.h>

using namespace Tolva;
using namespace Tolva::Sync;

namespace {

// The folder only changes the file's location. Title, artist, album, track and duration are the
// same for both devices, which is what lets a partner's song find its local copy under another
// path.
SongPtr restoreSong(const QString& title, const char* folder)
{
    Song::Parameters parameters;
    parameters.assetUrl = QUrl::fromLocalFile(QLatin1String(folder) + title + QStringLiteral(".mp3"));
    parameters.title = title;
    parameters.artistName = QStringLiteral("Ada");
    parameters.albumTitle = QStringLiteral("North");
    parameters.albumTrackNumber = 1;
    parameters.playbackDuration = 200;
    return ArchivableSong::makeDetached(parameters, title + QStringLiteral(".mp3"), false);
}

// A library in memory that changes only when a test or the applier changes it. It keeps what the
// applier stores and creates, so tests can check the effects without a real library.
class FakeTarget final : public RestoreTarget {
public:
    // Hidden songs are left out here, so the applier never gets to see them as candidates.
    SongList visibleSongs() override
    {
        SongList visible;
        for (const SongPtr& song : songs)
            if (!song->isHidden())
                visible.push_back(song);
        return visible;
    }
    // Only notes the call. The new count is already on the song itself; this list shows whether
    // the applier also asked for it to be saved.
    void storePlayHistory(const SongPtr& song) override { stored.push_back(song); }
    PlaylistList userPlaylists() override { return playlists; }
    void createPlaylist(const QString& name, const SongList& list) override
    {
        playlists.push_back(std::make_shared<Playlist>(name, list));
    }
    // Replaces the playlist by a new object holding the old songs followed by the added ones. The
    // loop variable is a reference, so the replacement lands in the list itself. Names are
    // compared with case, the first match is taken, and an unknown name changes nothing.
    void appendToPlaylist(const QString& name, const SongList& list) override
    {
        for (PlaylistPtr& playlist : playlists) {
            if (playlist->name() == name) {
                SongList all = playlist->songs();
                all.insert(all.end(), list.begin(), list.end());
                playlist = std::make_shared<Playlist>(name, all);
                return;
            }
        }
    }

    LibraryEvents* libraryEvents() override { return &events; }

    // The whole library, hidden songs included; the applier gets the filtered list from
    // visibleSongs.
    SongList songs;
    SongList stored;
    PlaylistList playlists;
    LibraryEvents events;
};

class RestoreStateApplierTest : public testing::Test {
protected:
    // The partner's copy, with a like and 12 plays to hand over. A local copy made by arrive has
    // neither, so any state found on it came from the applier.
    SongPtr there(const char* title)
    {
        const SongPtr song = restoreSong(QLatin1String(title), "/partner/");
        song->setFavorite(true);
        song->setPlayCount(12);
        return song;
    }
    // Adds the song without announcing it. A running applier learns of it only through
    // libraryUpdated, while one started later finds it in its first pass.
    SongPtr arrive(const char* title)
    {
        const SongPtr song = restoreSong(QLatin1String(title), "/music/");
        target->songs.push_back(song);
        return song;
    }
    // The change payload names no songs, so the applier has to look through the library itself.
    // Running the pending work lets that pass finish before the test goes on.
    void libraryUpdated()
    {
        emit target->events.changed(LibraryChangePayload(LibraryChangePayload::ChangeKind::songsAdded, {}));
        time.runPending();
    }

    TestSupport::VirtualTime time;
    std::shared_ptr<FakeTarget> target = std::make_shared<FakeTarget>();
};

TEST_F(RestoreStateApplierTest, OnlyTheChosenStateIsApplied)
{
    struct Case {
        bool favorites;
        bool history;
    };
    for (const Case c : {Case{true, false}, Case{false, true}, Case{true, true}}) {
        target = std::make_shared<FakeTarget>();
        const SongPtr local = arrive("Go");
        // After the scope, the options are playlists, favorites and play history, in that order.
        // Playlists are off in this test.
        const auto applier = RestoreStateApplier::make({there("Go")}, {}, {{}, false, c.favorites, c.history}, target);
        applier->start();
        time.runPending();
        // The only awaited song is already in the library, so the first pass finishes the restore
        // without a library change or any waiting.
        EXPECT_TRUE(applier->isFinished());
        EXPECT_EQ(local->isFavorite(), c.favorites);
        EXPECT_EQ(local->playCount(), c.history ? 12 : 0);
        // Saving belongs to play history alone; a restored like must not trigger it.
        EXPECT_EQ(target->stored.size(), c.history ? 1u : 0u);
    }
}

TEST_F(RestoreStateApplierTest, SongsAreAppliedAsTheyArriveAndPlaylistsMadeAtTheEnd)
{
    const SongPtr go = there("Go");
    const SongPtr stop = there("Stop");
    // Two playlists share a name and a third differs from them only in case. "Stop" has no visible
    // copy here, so from all three lists only "Go" can be found.
    const PlaylistList playlists{std::make_shared<Playlist>(QStringLiteral("Road"), SongList{go}),
                                 std::make_shared<Playlist>(QStringLiteral("Road"), SongList{go, stop}),
                                 std::make_shared<Playlist>(QStringLiteral("road"), SongList{stop})};
    const SongPtr hidden = arrive("Stop");
    hidden->setHidden(true);
    const auto applier = RestoreStateApplier::make({go, stop}, playlists, {{}, true, true, false}, target);
    applier->start();
    time.runPending();
    // Both songs still wait after the first pass, although a hidden "Stop" is already there.
    EXPECT_EQ(applier->pendingCount(), 2u);
    const SongPtr localGo = arrive("Go");
    // The like must be there right after this change, while the restore is still waiting for the
    // other song.
    libraryUpdated();
    EXPECT_TRUE(localGo->isFavorite());
    EXPECT_EQ(applier->pendingCount(), 1u);
    // A hidden copy is never a match: the end comes 90 s after the last arrival.
    time.advanceSeconds(RestoreStateApplier::inactivitySeconds - 1);
    EXPECT_FALSE(applier->isComplete());
    time.advanceSeconds(2);
    EXPECT_TRUE(applier->isFinished());
    EXPECT_FALSE(hidden->isFavorite());
    // The second "Road" extends the first; "road" finds no song here and makes nothing.
    ASSERT_EQ(target->playlists.size(), 1u);
    // Both "Road" lists contain "Go", yet it stands here once: appending leaves out songs the
    // playlist already has.
    EXPECT_EQ(target->playlists[0]->songs(), (SongList{localGo}));
}

// A long walk must be split over many posted steps, so that a large library does not hold up the
// event loop.
TEST_F(RestoreStateApplierTest, APassWalksTheLibraryInSlices)
{
    // Fillers with other titles, placed before the wanted song. "Go" comes last of 5,001, so the
    // walk has to reach the very end to find it.
    for (int number = 0; number < 5'000; ++number)
        arrive(QStringLiteral("Other %1").arg(number).toUtf8().constData());
    const SongPtr local = arrive("Go");
    const auto applier = RestoreStateApplier::make({there("Go"), restoreSong(QString(), "/partner/")}, {},
                                                   {{}, false, true, false}, target);
    // A song without a title is not waited for.
    EXPECT_EQ(applier->pendingCount(), 1u);
    const auto before = time.postedCount();
    applier->start();
    // Starting only posts the first slice. Nothing may be applied within the call itself.
    EXPECT_FALSE(local->isFavorite());
    time.runPending();
    EXPECT_TRUE(local->isFavorite());
    // The division rounds down, so this is a lower bound: with slices of 1,000, for instance, it
    // would ask for at least 5 posted steps. A walk done in one step would fall short.
    EXPECT_GE(time.postedCount() - before, 5'001 / RestoreStateApplier::sliceSize);
    EXPECT_TRUE(applier->isFinished());
}

} // namespace
