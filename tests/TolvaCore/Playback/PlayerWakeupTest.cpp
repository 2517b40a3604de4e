// The player runs no timer unless playing and observed; the engine wakes it without polling.
#include "PlayerFixture.h"
#include "Support/EventLoop.h"


#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>

#include <gtest/gtest.h>

#include <thread>

using namespace Tolva;

// The player as the program runs it: nothing calls poll(); the engine wakes the player through the
// main loop, and the position ticks only while playing and observed.
namespace {

using PlaybackTesting::AlertRecorder;
using PlaybackTesting::PlayerTest;

class PlayerWakeupTest : public PlayerTest {
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        tracker.reset(); // nobody observes the position unless a test does
        QObject::connect(&player->events(), &PlayerEvents::outputLost, &receiver, [this] { ++outputLosses; });
    }
    bool pollsByItself() const override { return true; }

    // Turns the main loop (where the engine's wakeups arrive) and the virtual main queue.
    bool until(const std::function<bool()>& condition)
    {
        return TestSupport::processEventsUntil([&] {
            settle();
            return condition();
        });
    }
    void startPlaying(const SongList& list)
    {
        player->play(list, false, nullptr, std::nullopt, RepeatMode::off);
        ASSERT_TRUE(until([this] { return player->state() == PlaybackState::playing; }));
    }
    // Plays the output as a device would, with only the main loop in between: never polls the player.
    void pullUntil(const std::function<bool()>& done, int maxFrames = 10 * 44100)
    {
        for (int heard = 0, guard = 0; heard < maxFrames && guard < 100000 && !done(); ++guard) {
            QCoreApplication::processEvents();
            settle();
            if (player->engine().bufferedFrames() >= 512 || player->engine().isDecoderIdle()) {
                recorder->pull(512);
                heard += 512;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }

    int outputLosses = 0;
};

TEST_F(PlayerWakeupTest, OnlyAPlayingObservedPlayerRunsATimer)
{
    EXPECT_FALSE(player->hasActiveTimer()); // idle from the start
    startPlaying(songs);
    EXPECT_FALSE(player->hasActiveTimer()); // playing, but nobody shows the position
    const int token = player->addPeriodicTimeObserver(0.05, [](double) {});
    EXPECT_TRUE(player->hasActiveTimer());

    struct Halt {
        const char* name;
        std::function<void(HybridPlayer&)> halt;
        PlaybackState state;
    };
    const std::vector<Halt> halts = {
        {"pause", [](HybridPlayer& p) { p.pause(); }, PlaybackState::paused},
        {"toggle", [](HybridPlayer& p) { p.togglePlayPause(); }, PlaybackState::paused},
        {"stop", [](HybridPlayer& p) { p.stop(); }, PlaybackState::stopped},
    };
    for (const Halt& halt : halts) {
        SCOPED_TRACE(halt.name);
        player->play();
        ASSERT_EQ(player->state(), PlaybackState::playing);
        EXPECT_TRUE(player->hasActiveTimer());
        halt.halt(*player);
        EXPECT_EQ(player->state(), halt.state);
        EXPECT_FALSE(player->hasActiveTimer());
        TestSupport::processEventsFor(std::chrono::milliseconds(20));
        EXPECT_FALSE(player->hasActiveTimer()); // nothing rearms it while halted
    }
    player->play();
    player->removeTimeObserver(token);
    EXPECT_FALSE(player->hasActiveTimer());
}

TEST_F(PlayerWakeupTest, ThePositionReachesAnObserverOnlyWhilePlaying)
{
    std::vector<double> positions;
    player->addPeriodicTimeObserver(0.02, [&](double t) { positions.push_back(t); });
    TestSupport::processEventsFor(std::chrono::milliseconds(60));
    EXPECT_TRUE(positions.empty()); // nothing plays

    startPlaying({source->add(QStringLiteral("long"), 3.0, folder->filePath(QStringLiteral("long.flac")))});
    // Paced like a device, so the observer's interval passes while the song is heard.
    pullUntil([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return positions.size() >= 3 && positions.back() > 0.05;
    });
    ASSERT_GE(positions.size(), 3u);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_GT(positions.back(), 0.05);
    EXPECT_LE(positions.back(), 3.0);

    player->pause();
    const std::size_t told = positions.size();
    TestSupport::processEventsFor(std::chrono::milliseconds(100));
    EXPECT_EQ(positions.size(), told);
}

TEST_F(PlayerWakeupTest, TheEngineWakesThePlayerAtEveryEventWithoutPolling)
{
    startPlaying({songs[0], missing, songs[1]});
    pullUntil([this] { return queue->isEmpty(); });
    EXPECT_TRUE(queue->isEmpty()); // both ends were followed, and the failing song skipped
    EXPECT_TRUE(until([this] { return player->state() == PlaybackState::stopped; }));
    EXPECT_EQ(failures.size(), 1u);

    startPlaying({songs[0], songs[1]});
    pullUntil([] { return false; }, 4096);
    recorder->setFailsToOpen(true);
    recorder->fail();
    EXPECT_TRUE(until([this] { return outputLosses == 1; }));
    EXPECT_EQ(player->state(), PlaybackState::paused);
    EXPECT_EQ(queue->currentSong(), songs[0]);
}

// Every way of starting playback, with no device to play on: the user is told once, and the player
// stays paused on the queue it had (also a queue the press itself put in place).
TEST_F(PlayerWakeupTest, WithoutADevicePlayingTellsTheUserAndStaysPaused)
{
    struct Start {
        const char* name;
        std::function<void(HybridPlayer&, const SongList&)> start;
        int expectedCurrent;
    };
    const std::vector<Start> starts = {
        {"play", [](HybridPlayer& p, const SongList&) { p.play(); }, 1},
        {"toggle", [](HybridPlayer& p, const SongList&) { p.togglePlayPause(); }, 1},
        {"new queue", [](HybridPlayer& p, const SongList& s) { p.playSongs(s, s[0], false); }, 0},
    };
    for (const Start& start : starts) {
        SCOPED_TRACE(start.name);
        auto silentQueue = Queue::create(Queue::Options{source, {}, false});
        silentQueue->setNewQueue(songs, 1, false, false);
        const auto presenter = std::make_shared<AlertRecorder>();
        auto silent = HybridPlayer::create(HybridPlayer::Options{
            silentQueue, std::make_unique<Platform::RecordingAudioOutput>(true), true, {}, presenter});
        std::vector<PlaybackState> states;
        QObject stateReceiver;
        QObject::connect(&silent->events(), &PlayerEvents::stateChanged, &stateReceiver,
                         [&states](PlaybackState state) { states.push_back(state); });
        start.start(*silent, songs);
        EXPECT_TRUE(until([&] { return !presenter->alerts.empty(); }));
        TestSupport::processEventsFor(std::chrono::milliseconds(20));
        settle();
        EXPECT_EQ(presenter->alerts.size(), 1u);
        EXPECT_EQ(silent->state(), PlaybackState::paused);
        EXPECT_EQ(std::count(states.begin(), states.end(), PlaybackState::playing), 0); // never said to play
        EXPECT_EQ(silent->rate(), 0.0);
        EXPECT_EQ(silentQueue->currentSong(), songs[static_cast<std::size_t>(start.expectedCurrent)]);
        EXPECT_EQ(silentQueue->active().size(), songs.size());
        EXPECT_FALSE(silent->hasActiveTimer());
    }
}

// Context switches of the process's threads of that name, so far.
long switchesOfThreadsNamed(const QString& name)
{
    long sum = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task) + QStringLiteral("/comm"));
        if (!comm.open(QIODevice::ReadOnly) || QString::fromUtf8(comm.readAll()).trimmed() != name)
            continue;
        QFile status(tasks.filePath(task) + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.contains("ctxt_switches"))
                sum += line.split(':').value(1).trimmed().toLong();
    }
    return sum;
}

// A song longer than the engine's buffer, paused before any of it was heard: the decoder fills the
// buffer and then sleeps until the output takes something, instead of looking every few milliseconds.
TEST_F(PlayerWakeupTest, APausedPlayerWithAFullBufferLeavesTheDecoderAsleep)
{
    const QString path = folder->filePath(QStringLiteral("twelve.flac"));
    PlaybackTesting::writeTone(path, "flac", 0, 12 * 44100, 440);
    startPlaying({source->add(QStringLiteral("twelve"), 12.0, path)});
    player->pause();
    // Full once the level holds over several looks: a decoder put off by a loaded machine holds it for one.
    std::size_t buffered = 0;
    int steady = 0;
    ASSERT_TRUE(until([&] {
        const std::size_t now = player->engine().bufferedFrames();
        steady = now > 0 && now == buffered ? steady + 1 : 0;
        buffered = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return steady >= 5;
    }));
    ASSERT_FALSE(player->engine().isDecoderIdle()); // the song goes on past what the buffer holds
    const long before = switchesOfThreadsNamed(QStringLiteral("PlaybackDecode"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LE(switchesOfThreadsNamed(QStringLiteral("PlaybackDecode")) - before, 2);

    buffered = player->engine().bufferedFrames(); // what the output starts from
    player->play(); // and wakes to refill once half the buffer was heard
    ASSERT_TRUE(until([&] { return !recorder->isPaused(); }));
    std::size_t lowest = buffered;
    for (int i = 0; i < 400; ++i) {
        recorder->pull(512);
        lowest = std::min(lowest, player->engine().bufferedFrames());
    }
    ASSERT_LT(lowest, buffered * 3 / 4); // the output took from it
    // Asleep, the buffer would stay at its lowest; the refill may come during the pulls or after them.
    EXPECT_TRUE(until([&] { return player->engine().bufferedFrames() > lowest; }));
}

} // namespace
