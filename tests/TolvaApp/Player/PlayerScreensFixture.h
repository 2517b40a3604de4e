#pragma once

#include "Support/TemporaryHome.h"
#include "Support/VirtualTime.h"
#include "TolvaCore/Playback/PlaybackTestSupport.h"

#include "Platform/Audio/RecordingAudioOutput.h"
#include "TolvaCore/Playback/Player/HybridPlayer.h"
#include "TolvaCore/Playback/Queue/Queue.h"

#include "VeskKit/Motion/Animator.h"

#include <gtest/gtest.h>

namespace PlayerScreensTesting {

// A player over a queue of made-up songs, in a home of its own, on virtual time. The songs' files do
// not exist: the tests drive the screens, never the decoder.
class PlayerScreensFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        VeskKit::setAnimationDurationScale(0);
        queue = Tolva::Queue::create(Tolva::Queue::Options{source, {}, false});
        auto output = std::make_unique<Platform::RecordingAudioOutput>();
        recorder = output.get();
        player = Tolva::HybridPlayer::create(Tolva::HybridPlayer::Options{queue, std::move(output), false});
    }
    void TearDown() override
    {
        time.runPending();
        player.reset();
        queue.reset();
        VeskKit::setAnimationDurationScale(1);
    }
    Tolva::SongList songs(int count, double duration = 180)
    {
        Tolva::SongList made;
        for (int i = 0; i < count; ++i)
            made.push_back(source->add(QStringLiteral("Song %1").arg(i), duration));
        return made;
    }
    // Plays the songs from the one at `start`.
    void playQueue(const Tolva::SongList& list, std::int64_t start = 0)
    {
        player->play(list, false, nullptr, start, Tolva::RepeatMode::off);
        time.runPending();
    }
    void settle() { time.runPending(); }

    TestSupport::TemporaryHome home;
    TestSupport::VirtualTime time;
    std::shared_ptr<PlaybackTesting::FakeSongSource> source = std::make_shared<PlaybackTesting::FakeSongSource>();
    std::shared_ptr<Tolva::Queue> queue;
    std::shared_ptr<Tolva::HybridPlayer> player;
    Platform::RecordingAudioOutput* recorder = nullptr; // the player's
};

} // namespace PlayerScreensTesting
