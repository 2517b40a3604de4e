/*
 * Lets tests play real short audio files with time and output under their own control. The files
 * are written once for a test class, while each test gets its own source, queue, player and
 * tracker, whose failures and ended sessions are collected through events. A test starts playback,
 * calls settle() so that queued work runs, then run() to have frames heard. A derived fixture with
 * its own SetUp must call this one first.
 */
#pragma once

#include "PlaybackTestSupport.h"
#include "ToneFiles.h"
#include "Support/TemporaryHome.h"
#include "Support/VirtualTime.h"

#include "Platform/Audio/RecordingAudioOutput.h"
#include "TolvaCore/Playback/Player/HybridPlayer.h"
#include "TolvaCore/Playback/Tracking/PlayTracker.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace PlaybackTesting {

using namespace Tolva;

// A player on a queue of short tones (and one missing file), with a recording output, a play tracker
// and virtual time.
class PlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir;
        // 22050 frames at 44.1 kHz are the 0.5 s that SetUp gives as each song's duration, so the
        // two change together.
        for (int i = 0; i < 3; ++i)
            PlaybackTesting::writeTone(folder->filePath(QStringLiteral("%1.flac").arg(i)), "flac", 0, 22050, 440);
        for (const char* name : {"long.flac", "long2.flac"})
            PlaybackTesting::writeTone(folder->filePath(QString::fromLatin1(name)), "flac", 0, 3 * 44100, 1000, 0.1);
    }
    static void TearDownTestSuite() { delete folder; }

    void SetUp() override
    {
        for (int i = 0; i < 3; ++i)
            songs.push_back(source->add(QStringLiteral("s%1").arg(i), 0.5, folder->filePath(QStringLiteral("%1.flac").arg(i))));
        // Resolves in the source, but no file of this name is written, so opening it fails.
        missing = source->add(QStringLiteral("gone"), 0.5, folder->filePath(QStringLiteral("gone.flac")));
        queue = Queue::create(Queue::Options{source, {}, false});
        auto output = std::make_unique<Platform::RecordingAudioOutput>();
        // Taken before the move; the player owns the output from then on, so this pointer is good
        // only as long as the player.
        recorder = output.get();
        player = HybridPlayer::create(HybridPlayer::Options{queue, std::move(output), pollsByItself()});
        tracker = PlayTracker::create(player);
        QObject::connect(&player->events(), &PlayerEvents::itemFailed, &receiver,
                         [this](const SongPtr& song, const QString& error) {
                             failures.push_back({song, error});
                         });
        QObject::connect(&tracker->events(), &TrackerEvents::sessionEnded, &receiver,
                         [this](const SongPtr& song, double, bool completed) { ended.push_back({song, completed}); });
    }
    // Called from SetUp and not from a constructor, so an override in a derived fixture takes
    // effect.
    virtual bool pollsByItself() const { return false; }

    void settle()
    {
        for (int i = 0; i < 4; ++i)
            time.runPending();
    }
    // Runs the output and the player until the queue is done or the frames are heard.
    void run(int maxFrames)
    {
        PlaybackTesting::pullFollowingTheEngine(*player, *recorder, maxFrames, [this] { settle(); },
                                                [this] { return queue->isEmpty(); });
    }

    static inline QTemporaryDir* folder = nullptr;
    TestSupport::TemporaryHome home;
    TestSupport::VirtualTime time;
    std::shared_ptr<PlaybackTesting::FakeSongSource> source = std::make_shared<PlaybackTesting::FakeSongSource>();
    SongList songs;
    SongPtr missing;
    std::shared_ptr<Queue> queue;
    Platform::RecordingAudioOutput* recorder = nullptr;
    std::shared_ptr<HybridPlayer> player;
    std::shared_ptr<PlayTracker> tracker;
    struct ItemFailure {
        SongPtr song;
        QString error;
    };
    std::vector<ItemFailure> failures;
    struct EndedSession {
        SongPtr song;
        bool completed = false;
    };
    std::vector<EndedSession> ended;
    // Declared last and so destroyed first: the connections are cut before the vectors their
    // lambdas write to, and before the player and the tracker.
    QObject receiver; // of the player's and the tracker's events
};

} // namespace PlaybackTesting
