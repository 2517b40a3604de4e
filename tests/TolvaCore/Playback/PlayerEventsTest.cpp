// The player's events: each change it stores is emitted once, on the main thread, with what changed.
#include "PlayerFixture.h"

#include "TolvaCore/Playback/Player/HybridPlayer.h"

#include "VeskKitCore/Dispatch/Dispatch.h"

#include <gtest/gtest.h>

using namespace Tolva;

namespace {

using PlaybackTesting::PlayerTest;

class PlayerEventsTest : public PlayerTest {
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        QObject::connect(&player->events(), &PlayerEvents::stateChanged, &receiver, [this](PlaybackState state) {
            states.push_back(state);
            // Adds 1 for a call on another thread, so zero at the end of a test means that no
            // event strayed.
            offMainThread += !VeskKitCore::isMainThread();
        });
        QObject::connect(&player->events(), &PlayerEvents::itemPlayedToEnd, &receiver, [this](const SongPtr& song) {
            playedToEnd.push_back(song);
            offMainThread += !VeskKitCore::isMainThread();
        });
    }
    std::vector<PlaybackState> states;
    SongList playedToEnd;
    int offMainThread = 0;
};

TEST_F(PlayerEventsTest, EachTransportChangeIsEmittedOnceWithTheNewState)
{
    // Run in order on one player, each from the state the one before left: playing, paused,
    // paused, playing. Moving or adding a case can change what the next should emit.
    const struct {
        const char* action;
        std::function<void(HybridPlayer&)> act;
        std::vector<PlaybackState> emitted;
    } cases[] = {
        {"pause", [](HybridPlayer& p) { p.pause(); }, {PlaybackState::paused}},
        {"pause again", [](HybridPlayer& p) { p.pause(); }, {}},
        {"toggle", [](HybridPlayer& p) { p.togglePlayPause(); }, {PlaybackState::playing}},
        {"stop", [](HybridPlayer& p) { p.stop(); }, {PlaybackState::stopped}},
    };
    player->play({songs[0], songs[1]}, false, nullptr, std::nullopt, RepeatMode::off);
    settle();
    ASSERT_EQ(states, std::vector<PlaybackState>{PlaybackState::playing});
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.action);
        // Drops what earlier steps emitted, so that the comparison sees this action's events
        // alone.
        states.clear();
        testCase.act(*player);
        settle();
        EXPECT_EQ(states, testCase.emitted);
        // An action that emits nothing is expected to leave the player paused, which holds for
        // "pause again", the one such case.
        EXPECT_EQ(player->state(), testCase.emitted.empty() ? PlaybackState::paused : testCase.emitted.back());
    }
    EXPECT_EQ(offMainThread, 0);
}

TEST_F(PlayerEventsTest, ASongHeardToItsEndIsEmittedWithTheSongOnce)
{
    player->play({songs[0], songs[1]}, false, nullptr, std::nullopt, RepeatMode::off);
    settle();
    // An upper limit, not the length played: two songs of 0.5 s make 44100 frames, and run() stops
    // once the queue is empty.
    run(10 * 44100);
    EXPECT_EQ(playedToEnd, (SongList{songs[0], songs[1]}));
    EXPECT_EQ(offMainThread, 0);
}

} // namespace
