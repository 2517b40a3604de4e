// Play commands from the menu, Space and the bus: what plays from stopped, what a chosen song does to the queue.
#include "TolvaCore/LibraryTestFixture.h"

#include "Platform/Audio/RecordingAudioOutput.h"
#include "Support/KeptAlerts.h"
#include "TolvaCore/Playback/Actions/PlayActions.h"
#include "TolvaCore/Playback/Player/HybridPlayer.h"
#include "TolvaCore/Playback/Queue/Queue.h"
#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Playlist.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <gtest/gtest.h>

using namespace Tolva;

namespace {

// The play commands on a player over a small stored library, as the menu, Space and the bus reach them.
class PlayActionsTest : public LibraryTesting::LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        std::vector<SongRecord> rows;
        for (int i = 0; i < 3; ++i)
            rows.push_back(LibraryTesting::songRow(QStringLiteral("s%1").arg(i), QStringLiteral("Song %1").arg(i)));
        saveRows(rows);
        // Follows a direct write to the tables, here and after the DELETE below, so that lists the
        // library has cached are not taken for the new rows.
        bumpVersion();
        queue = Queue::create(Queue::Options{QueueSongSource::library(LibraryHolder::of(library)), {}, false});
        player = HybridPlayer::create(
            HybridPlayer::Options{queue, std::make_unique<Platform::RecordingAudioOutput>(), false, library});
    }

    void TearDown() override
    {
        // The player holds the queue and both reach into the library, so they go in this order,
        // and before the base takes the library down.
        player.reset();
        queue.reset();
        LibraryFixture::TearDown();
    }

    SongList storedSongs() { return library->lookups().cachedDatabaseSongs(false); }

    std::shared_ptr<Queue> queue;
    std::shared_ptr<HybridPlayer> player;
};

TEST_F(PlayActionsTest, OnePressFromStoppedPlaysAllShuffledAndTheNextPauses)
{
    ASSERT_EQ(player->state(), PlaybackState::stopped);
    PlayActions actions(player);
    actions.playPauseToggle();
    EXPECT_EQ(player->state(), PlaybackState::playing);
    ASSERT_TRUE(queue->currentSong());
    // All three stored rows. Which one comes first is left to the shuffle, so only the count and
    // the flag are checked.
    EXPECT_EQ(queue->active().size(), 3u);
    EXPECT_TRUE(queue->isShuffleEnabled());

    // Kept to show that the next two presses pause and resume this very song; only a press from
    // stopped may build a new queue.
    const SongPtr playing = queue->currentSong();
    actions.playPauseToggle();
    EXPECT_EQ(player->state(), PlaybackState::paused);
    EXPECT_EQ(queue->currentSong(), playing);
    actions.playPauseToggle();
    EXPECT_EQ(player->state(), PlaybackState::playing);
    EXPECT_EQ(queue->currentSong(), playing);
}

TEST_F(PlayActionsTest, FromStoppedWithNothingToPlayNothingStarts)
{
    execute("DELETE FROM songs");
    bumpVersion();
    // The same press as in the test above, but with no songs to shuffle it has to leave the player
    // stopped rather than playing an empty queue.
    PlayActions(player).playPauseToggle();
    EXPECT_EQ(player->state(), PlaybackState::stopped);
    EXPECT_FALSE(queue->currentSong());
}

TEST_F(PlayActionsTest, AnEmptyPlaylistLeavesTheQueueAndPlaybackAlone)
{
    const SongList songs = storedSongs();
    ASSERT_EQ(songs.size(), 3u);
    // Starts at index 1, so that a queue restarted from its top would show up as songs[0].
    player->play(songs, false, nullptr, 1, RepeatMode::off);
    ASSERT_EQ(player->state(), PlaybackState::playing);

    PlayActions(player).playPlaylist(std::make_shared<Playlist>(QStringLiteral("Empty"), SongList{}), false, 0);
    EXPECT_EQ(player->state(), PlaybackState::playing);
    ASSERT_TRUE(queue->currentSong());
    EXPECT_EQ(queue->currentSong()->identifier(), songs[1]->identifier());
    EXPECT_EQ(queue->active().size(), 3u);

    // A playlist with songs replaces the queue as ever.
    PlayActions(player).playPlaylist(std::make_shared<Playlist>(QStringLiteral("One"), SongList{songs[2]}), false, 0);
    ASSERT_TRUE(queue->currentSong());
    EXPECT_EQ(queue->currentSong()->identifier(), songs[2]->identifier());
    EXPECT_EQ(queue->active().size(), 1u);
}

} // namespace

namespace {

// Keeps order and repeats, so comparing two of these lists checks the whole sequence of a queue
// and not just which songs are in it.
QStringList identifiersOf(const SongList& songs)
{
    QStringList identifiers;
    for (const SongPtr& song : songs)
        identifiers << song->identifier();
    return identifiers;
}

TEST_F(PlayActionsTest, AChosenSearchResultPlaysNextInTheKeptQueueOrShufflesTheLibraryFromIt)
{
    const SongList songs = storedSongs();
    ASSERT_EQ(songs.size(), 3u);
    // Songs follow the current one: the chosen song goes right after it and plays; the rest stay.
    player->play({songs[0], songs[1]}, false, nullptr, 0, RepeatMode::off);
    // Paused first, so the check for playing below shows that choosing a song also resumes.
    player->pause();
    PlayActions(player).playChosen(songs[2]);
    settle(); // the skip lands on the main queue
    ASSERT_TRUE(queue->currentSong());
    EXPECT_EQ(queue->currentSong()->identifier(), songs[2]->identifier());
    // The queue was 0, 1 with 0 current; 2 goes in after 0 and is skipped to, which leaves 0, 2, 1
    // with the song before still listed.
    EXPECT_EQ(identifiersOf(queue->active()), (QStringList{songs[0]->identifier(), songs[2]->identifier(), songs[1]->identifier()}));
    EXPECT_EQ(player->state(), PlaybackState::playing);

    // Nothing follows: the whole library, shuffled, from the chosen song.
    player->play({songs[1]}, false, nullptr, 0, RepeatMode::off);
    PlayActions(player).playChosen(songs[0]);
    settle();
    ASSERT_TRUE(queue->currentSong());
    EXPECT_EQ(queue->currentSong()->identifier(), songs[0]->identifier());
    EXPECT_EQ(queue->active().size(), 3u);
    EXPECT_TRUE(queue->isShuffleEnabled());
}

TEST_F(PlayActionsTest, ASongChosenInTheSongsListShufflesTheWholeLibraryFromIt)
{
    const SongList songs = storedSongs();
    PlayActions(player).shuffleLibrary(songs[1]);
    ASSERT_TRUE(queue->currentSong());
    EXPECT_EQ(queue->currentSong()->identifier(), songs[1]->identifier());
    EXPECT_EQ(queue->active().size(), 3u);
    EXPECT_TRUE(queue->isShuffleEnabled());
    EXPECT_EQ(player->state(), PlaybackState::playing);
}

TEST_F(PlayActionsTest, AnAlbumAlreadyPlayingAsksAndEitherAnswerActsOnceTheAskingCallIsGone)
{
    const SongList songs = storedSongs();
    const auto album = std::make_shared<Album>(QStringLiteral("Album"), QStringLiteral("Band"), songs, false, 3, std::nullopt);
    // The expected order is the album's own, which need not be that of the stored list.
    const SongList albumSongs = album->songs();
    ASSERT_EQ(albumSongs.size(), 3u);
    const auto alerts = std::make_shared<TestSupport::KeptAlerts>();
    // Sets the scene anew for each answer: one album song playing alone, the album asked for, one
    // alert raised and its button pressed. An ASSERT that fails in here only leaves the lambda;
    // the test itself goes on.
    const auto answer = [&](const char* button) {
        player->play({albumSongs[1]}, false, nullptr, 0, RepeatMode::off);
        alerts->shown.clear();
        // The PlayActions is a temporary, gone at the end of this line and before the button is
        // pressed, so the alert's handlers must hold what they need themselves.
        PlayActions(player, alerts).playAlbum(album, std::nullopt, false);
        ASSERT_EQ(alerts->shown.size(), 1u);
        // Buttons are found by their localized text, so the key and its table must match those the
        // alert was built with.
        ASSERT_TRUE(alerts->press(VeskKitCore::localizedString(QString::fromUtf8(button), QStringLiteral("PlayerView"))));
    };

    answer("Start From Beginning");
    ASSERT_TRUE(queue->currentSong());
    EXPECT_EQ(queue->currentSong()->identifier(), albumSongs[0]->identifier());
    EXPECT_EQ(identifiersOf(queue->active()), identifiersOf(albumSongs));

    // Continuing keeps the song playing, now within its album, and says once what happened.
    answer("Continue Album");
    ASSERT_TRUE(queue->currentSong());
    EXPECT_EQ(queue->currentSong()->identifier(), albumSongs[1]->identifier());
    EXPECT_EQ(identifiersOf(queue->active()), identifiersOf(albumSongs));
    // `answer` emptied the list first, so these are the question and one message about continuing.
    EXPECT_EQ(alerts->shown.size(), 2u);
    answer("Continue Album");
    // Only the question this time. Each answer uses a new PlayActions, so that the message was
    // already shown must be remembered outside it.
    EXPECT_EQ(alerts->shown.size(), 1u);
}

} // namespace
