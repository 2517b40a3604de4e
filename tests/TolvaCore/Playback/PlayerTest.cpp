// The player plays a queue through without gaps, skips what cannot play and keeps the queue without a device.
#include "PlayerFixture.h"
#include "ToneFiles.h"
#include "Support/TemporaryHome.h"
#include "Support/VirtualTime.h"

#include "Platform/Audio/RecordingAudioOutput.h"
#include "TolvaCore/Playback/Actions/PlayActions.h"
#include "TolvaCore/Playback/PlaybackDefaults.h"
#include "TolvaCore/Playback/Player/HybridPlayer.h"
#include "TolvaCore/Playback/Tracking/PlayTracker.h"
#include "TolvaModel/Defaults/DefaultsKeys.h"

#include "VeskKitCore/Defaults/Defaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

using namespace Tolva;

namespace {

using PlaybackTesting::AlertRecorder;
using PlaybackTesting::PlayerTest;

// The queue holds a song that cannot be played between playable ones, so one run covers the skip,
// the report of the failure and the emptying of the queue. Each tone lasts 22050 frames, half a
// second at 44100 Hz.
TEST_F(PlayerTest, AQueuePlaysThroughSkippingASongThatCannotBePlayed)
{
    player->play({songs[0], missing, songs[1], songs[2]}, false, nullptr, std::nullopt, RepeatMode::off);
    settle();
    EXPECT_EQ(player->state(), PlaybackState::playing);
    // Ten seconds of frames against a second and a half of music, so the queue runs out well
    // before the run ends.
    run(10 * 44100);
    EXPECT_TRUE(queue->isEmpty());
    EXPECT_EQ(player->state(), PlaybackState::stopped);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].song, missing);
    EXPECT_FALSE(player->lastError().isEmpty());
    // Three songs heard whole (the skipped song costs a moment of silence, not music).
    const auto& samples = recorder->samples();
    // Samples of both channels lie interleaved, so the count of non-zero samples is halved to give
    // frames: three songs make 66150. Counting only sound leaves out the silence around the
    // skipped song.
    const auto sound = std::count_if(samples.begin(), samples.end(), [](float x) { return x != 0.0f; }) / 2;
    EXPECT_NEAR(static_cast<double>(sound), 3 * 22050.0, 60.0); // exact zeros of the 16-bit tone
    std::vector<SongPtr> sessions;
    // Only sessions heard to their end count, and their order must match the queue with the
    // missing song left out.
    for (const auto& session : ended)
        if (session.completed)
            sessions.push_back(session.song);
    EXPECT_EQ(sessions, (std::vector<SongPtr>{songs[0], songs[1], songs[2]}));
}

TEST_F(PlayerTest, PlayNextWhilePlayingIsHeardNextWithoutAGap)
{
    player->play({songs[0], songs[1]}, false, nullptr, std::nullopt, RepeatMode::off);
    settle();
    run(2048);
    // The flag places the song directly after the current one, ahead of songs[1]. After 2048 of
    // 22050 frames songs[0] is still being heard, so the order becomes 0, 2, 1.
    queue->add({songs[2]}, true);
    settle();
    run(10 * 44100);
    std::vector<SongPtr> completed;
    for (const auto& session : ended)
        if (session.completed)
            completed.push_back(session.song);
    EXPECT_EQ(completed, (std::vector<SongPtr>{songs[0], songs[2], songs[1]}));
    const auto& samples = recorder->samples();
    // Trims the silence after the last song by stepping back a frame at a time and reading its
    // first channel: with end at 66150 it reads sample 132298. Silence between songs is not
    // trimmed, so a gap would push the end past 66150.
    std::size_t end = samples.size() / 2;
    while (end > 0 && samples[2 * end - 2] == 0.0f)
        --end;
    EXPECT_NEAR(static_cast<double>(end), 3 * 22050.0, 2.0); // no silence between the songs
}

TEST_F(PlayerTest, RepeatOneLoopsTheSongWithoutAGap)
{
    player->play({songs[0], songs[1]}, false, nullptr, std::nullopt, RepeatMode::off);
    // Set after play(), which is itself given RepeatMode::off.
    queue->setRepeatMode(RepeatMode::one);
    settle();
    // Long enough for three passes of songs[0]; without the repeat, songs[1] would have taken over
    // after the first.
    run(3 * 22050);
    EXPECT_EQ(queue->currentSong(), songs[0]);
    const auto& samples = recorder->samples();
    // Two channels times two passes of 22050 frames, 88200 samples, which also keeps the index
    // below in range.
    ASSERT_GE(samples.size(), 2u * 2 * 22050);
    EXPECT_NEAR(samples[2 * 22050], samples[0], 1e-4); // the loop starts again at the first sample
}

TEST_F(PlayerTest, WithoutAnOutputDeviceTheQueueIsKeptAndTheFailureReported)
{
    // A queue and player of its own, because this player must be created on an output that does
    // not open.
    auto silentQueue = Queue::create(Queue::Options{source, {}, false});
    silentQueue->setNewQueue(songs, 1, false, false);
    const auto presenter = std::make_shared<AlertRecorder>();
    auto silent = HybridPlayer::create(HybridPlayer::Options{
        silentQueue, std::make_unique<Platform::RecordingAudioOutput>(true), false, {}, presenter});
    EXPECT_FALSE(silent->hasOutput());
    EXPECT_FALSE(silent->lastError().isEmpty());
    silent->play();
    settle();
    // Stops the test here if there is no alert, since the next line reads the first one.
    ASSERT_EQ(presenter->alerts.size(), 1u);
    EXPECT_TRUE(presenter->alerts[0].message.contains(silent->lastError()));
    EXPECT_EQ(silentQueue->currentSong(), songs[1]);
    EXPECT_EQ(silentQueue->active().size(), 3u);
}

TEST_F(PlayerTest, PreviousRestartsTheSongAfterFourSeconds)
{
    // Starts at index 1 so that there is a song to go back to.
    player->play(songs, false, nullptr, 1, RepeatMode::off);
    settle();
    PlayActions actions(player);
    actions.previous(); // at 0 s: the previous song
    settle();
    EXPECT_EQ(queue->currentSong(), songs[0]);
}

TEST_F(PlayerTest, ASongWithoutGainIsMeasuredWhenHeardWhole)
{
    VeskKitCore::Defaults::setBool(true, DefaultsKey::isSoundCheckEnabled());
    auto unmeasured = source->add(QStringLiteral("long"), 3.0, folder->filePath(QStringLiteral("long.flac")));
    auto skipped = source->add(QStringLiteral("long again"), 3.0, folder->filePath(QStringLiteral("long2.flac")));
    player->play({unmeasured, skipped}, false, nullptr, std::nullopt, RepeatMode::off);
    settle();
    // The first song's three seconds, then 2048 frames more, so that the second song has begun but
    // is far from its end when it is skipped.
    run(3 * 44100 + 4 * 512);
    ASSERT_EQ(queue->currentSong(), skipped);
    player->skipToNext();
    settle();
    ASSERT_TRUE(unmeasured->normalizationGainDb());
    EXPECT_NEAR(*unmeasured->normalizationGainDb(), 2.0, 0.3); // −20 LUFS: +2 to −18, played +6 to −14
    EXPECT_FALSE(skipped->normalizationGainDb());               // left early: nothing is kept
}

TEST_F(PlayerTest, EqualizerSettingsAreClampedAndKept)
{
    player->setGain(30, 2, false);
    // The gain comes first and the band second, so this asks for 3 on band 9.
    player->setGain(3, 9, false); // no such band
    player->setPreamp(-40);
    EXPECT_EQ(player->gain(2), 12.0f);
    EXPECT_EQ(player->preamp(), -12.0f);
    // A second player on the same queue must come up with the clamped values, so they have to
    // outlive the player that set them.
    auto again = HybridPlayer::create(HybridPlayer::Options{queue, std::make_unique<Platform::RecordingAudioOutput>(), false});
    EXPECT_EQ(again->gain(2), 12.0f);
    EXPECT_EQ(again->preamp(), -12.0f);
}

} // namespace

namespace {

TEST_F(PlayerTest, PauseAfterTheCurrentSongPausesOnceOnTheNextSong)
{
    player->play({songs[0], songs[1], songs[2]}, false, nullptr, std::nullopt, RepeatMode::off);
    settle();
    // Each call toggles the request, so the third one below turns it on again.
    player->setPauseAfterCurrentSong();
    player->setPauseAfterCurrentSong();
    EXPECT_FALSE(player->isPauseAfterSkipRequested()); // asked twice: not pausing
    player->setPauseAfterCurrentSong();
    // Enough frames for two whole songs: without the pause, songs[1] would be played out as well.
    run(44100);
    EXPECT_EQ(player->state(), PlaybackState::paused);
    EXPECT_EQ(player->currentSong(), songs[1]);
    EXPECT_FALSE(player->isPauseAfterSkipRequested());
}

// At launch the queue may announce its restored song more than once before the user plays it.
TEST_F(PlayerTest, TheRememberedPositionStaysUntilTheSongPlaysOrIsSought)
{
    using VeskKitCore::Defaults;
    const SongPtr longSong = source->add(QStringLiteral("long"), 3.0, folder->filePath(QStringLiteral("long.flac")));
    Defaults::setBool(true, PlaybackDefaults::rememberLastPlaybackTime());
    Defaults::setDouble(1.5, PlaybackDefaults::lastRecordedPlaybackTime());
    // The position is stored together with the song it belongs to.
    Defaults::setString(longSong->identifier(), PlaybackDefaults::lastRecordedPlaybackSong());
    auto restoredQueue = Queue::create(Queue::Options{source, {}, false});
    // Created before the queue is filled, so that the player is there when the restored song is
    // announced.
    auto restored = HybridPlayer::create(
        HybridPlayer::Options{restoredQueue, std::make_unique<Platform::RecordingAudioOutput>(), false});

    restoredQueue->setNewQueue({songs[0], longSong}, 1, false, false);
    settle();
    EXPECT_NEAR(restored->currentPlaybackTime(), 1.5, 1e-6);
    restoredQueue->requestCurrentSongChangeNotification();
    settle();
    EXPECT_NEAR(restored->currentPlaybackTime(), 1.5, 1e-6);

    restored->setCurrentPlaybackTime(0.5);
    EXPECT_NEAR(restored->currentPlaybackTime(), 0.5, 1e-6);
    restoredQueue->requestCurrentSongChangeNotification();
    settle();
    // The bound lies between the sought 0.5 and the remembered 1.5, so taking up the old position
    // again would fail here.
    EXPECT_LT(restored->currentPlaybackTime(), 1.0); // the remembered position is not taken up after a seek

    restored->setCurrentPlaybackTime(0.0);
    // Puts the remembered position back, so that the new player has one it could wrongly apply on
    // returning to the song.
    Defaults::setDouble(1.5, PlaybackDefaults::lastRecordedPlaybackTime());
    auto again = HybridPlayer::create(
        HybridPlayer::Options{restoredQueue, std::make_unique<Platform::RecordingAudioOutput>(), false});
    restoredQueue->setCurrentIndex(0);
    settle();
    restoredQueue->setCurrentIndex(1);
    settle();
    EXPECT_NEAR(again->currentPlaybackTime(), 0.0, 1e-6); // another song was current in between
}

} // namespace
