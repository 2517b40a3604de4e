// The play tracker counts only what really played, and posts a play once per session past its threshold.
#include "PlaybackTestSupport.h"
#include "Support/TemporaryHome.h"
#include "Support/VirtualTime.h"

#include "Platform/Audio/RecordingAudioOutput.h"
#include "TolvaCore/Playback/Player/HybridPlayer.h"
#include "TolvaCore/Playback/Tracking/PlayTracker.h"

#include <gtest/gtest.h>

using namespace Tolva;

namespace {

class PlayTrackerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        long40 = source->add(QStringLiteral("forty"), 40);
        long180 = source->add(QStringLiteral("long"), 180);
        none = source->add(QStringLiteral("none"), 0);
        queue = Queue::create(Queue::Options{source, {}, false});
        // The player does not poll by itself and nothing is pulled from its output, so the tests
        // supply the ticks through updateListenTime.
        player = HybridPlayer::create(
            HybridPlayer::Options{queue, std::make_unique<Platform::RecordingAudioOutput>(), false});
        tracker = PlayTracker::create(player);
        QObject::connect(&tracker->events(), &TrackerEvents::thresholdReached, &receiver,
                         [this](const SongPtr& song, double listened) { thresholds.push_back({song, listened, false}); });
        QObject::connect(&tracker->events(), &TrackerEvents::sessionEnded, &receiver,
                         [this](const SongPtr& song, double listened, bool completed) {
                             ended.push_back({song, listened, completed});
                         });
    }

    void start(const SongPtr& song)
    {
        player->play({song}, false, nullptr, std::nullopt, RepeatMode::off);
        // Queued work can queue more, so a few passes are made; after them player and tracker have
        // both taken up the song.
        for (int i = 0; i < 4; ++i)
            time.runPending();
    }

    TestSupport::TemporaryHome home;
    TestSupport::VirtualTime time;
    std::shared_ptr<PlaybackTesting::FakeSongSource> source = std::make_shared<PlaybackTesting::FakeSongSource>();
    SongPtr long40, long180, none;
    std::shared_ptr<Queue> queue;
    std::shared_ptr<HybridPlayer> player;
    std::shared_ptr<PlayTracker> tracker;
    // One event as received; a threshold event has no `completed`, so it stays false there.
    struct Told {
        SongPtr song;
        double listened = 0;
        bool completed = false;
    };
    std::vector<Told> thresholds;
    std::vector<Told> ended;
    QObject receiver; // of the tracker's events
};

TEST_F(PlayTrackerTest, TicksCountWhatReallyPlayed)
{
    start(long180);
    ASSERT_EQ(queue->currentSong(), long180);
    ASSERT_EQ(player->currentSong(), long180);
    ASSERT_EQ(tracker->currentSong(), long180);
    ASSERT_EQ(player->state(), PlaybackState::playing);
    struct Tick {
        double time;
        double total;
    };
    // Forward by up to 2 s counts; backwards counts nothing; a jump counts one second.
    const Tick ticks[] = {{10, 1}, {11, 2}, {12, 3}, {11.5, 3}, {12.5, 4}, {90, 5}, {92, 7}, {94.1, 8}};
    // With the clock at 0, the first tick at 10 is a jump and adds 1. From 12 back to 11.5 adds
    // nothing but moves the clock, so 12.5 adds 1 for a total of 4. Then 90 is a jump for 1, 92
    // adds 2, and 94.1 is 2.1 s on, past the limit, and adds 1 to make 8.
    for (const auto& tick : ticks) {
        tracker->updateListenTime(tick.time);
        EXPECT_DOUBLE_EQ(tracker->accumulatedListenTime(), tick.total) << tick.time;
    }
}

TEST_F(PlayTrackerTest, TheThresholdIsPostedOncePerSessionAndCountsAPlay)
{
    // Both lengths fit half the song with a cap of 30 s: 40 gives 20, and 180 gives 30 rather than
    // 90. With no length there is no threshold.
    EXPECT_EQ(*PlayTracker::threshold(40), 20);
    EXPECT_EQ(*PlayTracker::threshold(180), 30);
    EXPECT_FALSE(PlayTracker::threshold(0));
    start(long40);
    // The threshold of 20 is met at t = 20; the ten ticks after it must not post again.
    for (int t = 1; t <= 30; ++t)
        tracker->updateListenTime(t);
    EXPECT_EQ(static_cast<int>(thresholds.size()), 1);
    EXPECT_EQ(long40->playCount(), 1);
    EXPECT_TRUE(long40->dateLastPlayed());

    start(long40); // the same song again is a new session
    for (int t = 1; t <= 30; ++t)
        tracker->updateListenTime(t);
    EXPECT_EQ(static_cast<int>(thresholds.size()), 2);
    // Only the first session has ended; the second is still running.
    EXPECT_EQ(static_cast<int>(ended.size()), 1);

    start(none);
    for (int t = 1; t <= 30; ++t)
        tracker->updateListenTime(t);
    EXPECT_EQ(static_cast<int>(thresholds.size()), 2);
}

TEST_F(PlayTrackerTest, SessionEndCarriesSongDurationAndCompletion)
{
    start(long180);
    tracker->updateListenTime(1);
    tracker->updateListenTime(2.5);
    // Has to come before the next start, which ends this session; once reported, it could no
    // longer count as completed.
    tracker->itemDidPlayToEnd(long180);
    start(long40);
    ASSERT_EQ(static_cast<int>(ended.size()), 1);
    EXPECT_EQ(ended.front().song, long180);
    EXPECT_DOUBLE_EQ(ended.front().listened, 2.5);
    EXPECT_TRUE(ended.front().completed);
}

TEST_F(PlayTrackerTest, PausedTicksOnlyMoveTheClock)
{
    start(long180);
    tracker->updateListenTime(1);
    player->pause();
    // Were this tick counted, the jump from 1 to 50 would add a second and the total would end at
    // 3.
    tracker->updateListenTime(50);
    player->play();
    tracker->updateListenTime(51);
    EXPECT_DOUBLE_EQ(tracker->accumulatedListenTime(), 2);
}

} // namespace
