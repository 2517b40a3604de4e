// What the desktop is told of the playing song, and its commands obeyed; only local files open from outside.
#include "PlaybackTestSupport.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "Support/TemporaryHome.h"
#include "Support/VirtualTime.h"

#include "Platform/Audio/RecordingAudioOutput.h"
#include "TolvaCore/Playback/Player/HybridPlayer.h"
#include "TolvaCore/Playback/Remote/NowPlayingCenter.h"
#include "TolvaCore/Shell/IncomingRequests.h"

#include "VeskKitCore/Defaults/DefaultsStore.h"

#include <QDBusObjectPath>

#include <limits>

#include <gtest/gtest.h>

using namespace Tolva;
using VeskKitCore::DefaultsStore;

namespace {

// Joins a fake song source, a queue, a player and the now-playing center. The tests call the
// center directly, as the desktop would, then look at the player or the queue; or they drive the
// player and read what the center reports. Work that is posted runs only when a test moves the
// virtual time, usually through settle().
class NowPlayingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        song = source->add(QStringLiteral("Title"), 180);
        queue = Queue::create(Queue::Options{source, {}, false});
        player = HybridPlayer::create(HybridPlayer::Options{queue, std::make_unique<Platform::RecordingAudioOutput>(), false});
        // Nothing listens at this bus address, so the tests need no session bus and cannot disturb
        // a real one. The connection's name must match the one TearDown disconnects.
        center = NowPlayingCenter::create(
            player, QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("now-playing")));
    }
    void TearDown() override
    {
        // The center goes first, while its bus connection is still registered. All of this happens
        // before the members are destroyed, so the virtual time is still there for late background
        // work.
        center.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("now-playing"));
        // The artwork lookup runs in the background and posts to this test's virtual time.
        VeskKitCore::waitForBackgroundWork();
    }
    void settle()
    {
        // Work that runs in one round may post more, which the next round picks up. Four rounds
        // are a fixed number, not a wait until nothing is left.
        for (int i = 0; i < 4; ++i)
            time.runPending();
    }

    // Members are destroyed in reverse order, so the home and the virtual time, declared first,
    // outlive the center, the player and the queue.
    TestSupport::TemporaryHome home;
    TestSupport::VirtualTime time;
    std::shared_ptr<PlaybackTesting::FakeSongSource> source = std::make_shared<PlaybackTesting::FakeSongSource>();
    SongPtr song;
    std::shared_ptr<Queue> queue;
    std::shared_ptr<HybridPlayer> player;
    std::shared_ptr<NowPlayingCenter> center;
};

TEST_F(NowPlayingTest, MetadataDescribesTheCurrentSong)
{
    EXPECT_EQ(center->playbackStatus(), "Stopped");
    player->play({song}, false, nullptr, std::nullopt, RepeatMode::off);
    settle();
    EXPECT_EQ(center->playbackStatus(), "Playing");
    const QVariantMap metadata = center->metadata();
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:title")).toString(), "Title");
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:artist")).toStringList(), QStringList({"Artist"}));
    // MPRIS gives lengths in microseconds: 180 seconds are 180000000.
    EXPECT_EQ(metadata.value(QStringLiteral("mpris:length")).toLongLong(), 180000000);
    // The id has to be stored as a D-Bus object path; a plain string in the map would come out
    // here as an empty path.
    EXPECT_TRUE(metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path().startsWith("/org/tolva/track/"));
}

TEST_F(NowPlayingTest, LoopStatusFollowsTheRepeatMode)
{
    const std::pair<const char*, RepeatMode> cases[] = {
        {"Track", RepeatMode::one}, {"Playlist", RepeatMode::all}, {"None", RepeatMode::off}};
    for (const auto& [status, mode] : cases) {
        center->setLoopStatus(QString::fromLatin1(status));
        EXPECT_EQ(queue->repeatMode(), mode);
        EXPECT_EQ(center->loopStatus(), status);
    }
    // An unknown word is not an error, and the mode stays off, as the last case above left it.
    center->setLoopStatus(QStringLiteral("Sideways"));
    EXPECT_EQ(queue->repeatMode(), RepeatMode::off);
    center->setShuffle(true);
    EXPECT_TRUE(queue->isShuffleEnabled());
}

TEST_F(NowPlayingTest, APositionForAnotherTrackIsIgnored)
{
    player->play({song}, false, nullptr, std::nullopt, RepeatMode::off);
    settle();
    // The position is in microseconds, so if the track id were not compared the player would stand
    // at 5 seconds instead of 0.
    center->setPosition(QStringLiteral("/org/tolva/track/other"), 5000000);
    EXPECT_DOUBLE_EQ(player->currentPlaybackTime(), 0);
}

TEST_F(NowPlayingTest, StopStopsAndPlayThenStartsTheSongAgain)
{
    player->play({song}, false, nullptr, std::nullopt, RepeatMode::off);
    settle();
    player->setCurrentPlaybackTime(60);
    // Makes sure the song really stands at 60 seconds; otherwise the 0 at the end would not show
    // that stopping loses the position.
    ASSERT_DOUBLE_EQ(player->currentPlaybackTime(), 60);
    center->stop();
    settle();
    EXPECT_EQ(center->playbackStatus(), "Stopped");
    EXPECT_EQ(player->state(), PlaybackState::stopped);
    center->play();
    settle();
    EXPECT_EQ(center->playbackStatus(), "Playing");
    EXPECT_EQ(player->currentSong(), song);
    EXPECT_DOUBLE_EQ(player->currentPlaybackTime(), 0);
}

TEST_F(NowPlayingTest, NextIsOfferedOnlyWhenThereIsASongAfter)
{
    const SongPtr last = source->add(QStringLiteral("Last"), 120);
    struct Case {
        RepeatMode repeat;
        int at;
        bool canGoNext;
    };
    // Index 1 is the last of the two songs. With repeat off nothing follows it; repeating all
    // wraps round to the first song, and repeating one also keeps next on offer. Previous is
    // offered even at index 0.
    for (const Case c : {Case{RepeatMode::off, 0, true}, Case{RepeatMode::off, 1, false}, Case{RepeatMode::all, 1, true},
                         Case{RepeatMode::one, 1, true}}) {
        player->play({song, last}, false, nullptr, c.at, RepeatMode::off);
        settle();
        // Set after play(), which is itself given a repeat mode and would otherwise decide it.
        queue->setRepeatMode(c.repeat);
        EXPECT_EQ(center->canGoNext(), c.canGoNext) << c.at << " " << int(c.repeat);
        EXPECT_TRUE(center->canGoPrevious());
        EXPECT_TRUE(center->canPlay());
    }
}

TEST_F(NowPlayingTest, OnlyLocalFilesAreOpenedAsTheCommandLineOpensThem)
{
    std::vector<QStringList> opened;
    center->openUri(QStringLiteral("file:///music/a.flac")); // no handler yet: nothing happens
    center->setOpenHandler([&opened](const QStringList& arguments) { opened.push_back(arguments); });
    // None of these may reach the handler: web addresses, the program's own scheme, text that is
    // no address, and nothing at all. The single entry counted below proves it.
    for (const char* refused : {"http://example.org/a.mp3", "tolva://openPlayer", "not an address", ""})
        center->openUri(QString::fromLatin1(refused));
    center->openUri(QStringLiteral("file:///music/a%20b.flac"));
    ASSERT_EQ(opened.size(), 1u);
    // As a second start of the program forwards it: the program, the end of options, the file.
    EXPECT_EQ(opened[0].mid(1), QStringList({"--", "file:///music/a%20b.flac"}));
    // The forwarded list goes through the command line's own parser. The address stays
    // percent-encoded on the way, and only toLocalFile() turns %20 into a space.
    const auto requests = IncomingRequests::classifyArguments(opened[0], QStringLiteral("/"));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].url.toLocalFile(), "/music/a b.flac");
}

TEST_F(NowPlayingTest, AVolumeThatIsNoNumberIsRefusedAndTheRestClamped)
{
    center->setVolume(0.4);
    const double inf = std::numeric_limits<double>::infinity();
    // Infinities are refused like NaN instead of being clamped to 0 or 1, so the volume stays at
    // 0.4. NaN needs a check of its own, since every ordering comparison with it is false and a
    // plain clamp would let it through.
    for (const double refused : {std::numeric_limits<double>::quiet_NaN(), inf, -inf}) {
        center->setVolume(refused);
        EXPECT_NEAR(center->volume(), 0.4, 1e-6) << refused;
    }
    const std::pair<double, double> clamped[] = {{2.5, 1.0}, {-0.5, 0.0}, {0.25, 0.25}};
    for (const auto& [asked, kept] : clamped) {
        center->setVolume(asked);
        EXPECT_NEAR(center->volume(), kept, 1e-6) << asked;
    }
}

TEST_F(NowPlayingTest, ASeekFarBackGoesToTheStart)
{
    player->play({song}, false, nullptr, std::nullopt, RepeatMode::off);
    settle();
    // Offsets are in microseconds: -120000000 from 60 seconds would land at -60 and is held at 0.
    // The smallest qint64 is the extreme case, as negating it would overflow.
    for (const qint64 offset : {std::numeric_limits<qint64>::min(), qint64(-120000000)}) {
        // Set anew for each offset, since the seek before has left the player at 0.
        player->setCurrentPlaybackTime(60);
        center->seekBy(offset);
        EXPECT_DOUBLE_EQ(player->currentPlaybackTime(), 0) << offset;
    }
}

TEST_F(NowPlayingTest, TheWidgetRecordFollowsTheSongAndTheState)
{
    player->play({song}, false, nullptr, std::nullopt, RepeatMode::off);
    settle();
    // The record is looked for only after another 0.1 seconds of virtual time; no real waiting
    // takes place.
    time.advanceSeconds(0.1);
    const auto stored = DefaultsStore::appGroup().object(QStringLiteral("NowPlayingInfo"));
    ASSERT_TRUE(stored);
    const auto info = NowPlayingWidgetInfo::fromJson(stored->toByteArray());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->songTitle, "Title");
    EXPECT_EQ(info->artistName, "Artist");
    EXPECT_TRUE(info->isPlaying);
    // Besides the record itself, a heartbeat entry must be in the shared store.
    EXPECT_TRUE(DefaultsStore::appGroup().object(QStringLiteral("AppHeartbeat")));
}

TEST_F(NowPlayingTest, FreshWidgetCommandsRunAndOldOnesAreDropped)
{
    queue->setNewQueue({song}, 0, false, false);
    settle();
    // Taken from the replaceable clock, which stands under the test's control, so the command's
    // age stays at exactly 5 seconds.
    const QDateTime now = VeskKitCore::Clock::current().now();
    // The command 10 seconds old is dropped and the one exactly 5 seconds old still runs. Were
    // both to run, the second would undo the first and the player would not be playing.
    DefaultsStore::appGroup().setObject(QStringLiteral("WidgetCommandQueue"),
                                        WidgetCommand::writeAll({{WidgetCommandType::playPause, now.addSecs(-10)},
                                                                 {WidgetCommandType::playPause, now.addMSecs(-5000)}}));
    DefaultsStore::appGroup().flush();
    EXPECT_TRUE(center->widget().hasPendingCommands());
    EXPECT_EQ(center->widget().executePendingCommands(), 1);
    EXPECT_EQ(player->state(), PlaybackState::playing);
    // The expired command has gone from the queue too, so it cannot turn up again in a later run.
    EXPECT_FALSE(center->widget().hasPendingCommands());
    EXPECT_EQ(center->widget().executePendingCommands(), 0);
}

TEST(WidgetCommandTest, OneBadElementSpoilsTheQueue)
{
    // The first element is valid by itself, yet the unknown type in the second empties the whole
    // result. A missing timestamp, broken JSON and a time too large for a date end the same way.
    EXPECT_TRUE(WidgetCommand::readAll(R"([{"type":"next","timestamp":1},{"type":"jump","timestamp":2}])").empty());
    EXPECT_TRUE(WidgetCommand::readAll(R"([{"type":"next"}])").empty());
    EXPECT_TRUE(WidgetCommand::readAll("garbage").empty());
    EXPECT_TRUE(WidgetCommand::readAll(R"([{"type":"next","timestamp":1e300}])").empty());
    const auto commands = WidgetCommand::readAll(R"([{"type":"previous","timestamp":1.5}])");
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].type, WidgetCommandType::previous);
    // Fractions of a second survive the reading, which the expiry check below relies on to tell 5
    // from 5.1 seconds.
    EXPECT_DOUBLE_EQ(widgetSeconds(commands[0].timestamp), 1.5);
    const QDateTime now = widgetDate(100);
    // At time 100 a command from 95 is 5 seconds old and still valid, while one from 94.9 is just
    // past the limit. One from 200 lies in the future; its age is negative, so it does not count
    // as expired.
    EXPECT_FALSE((WidgetCommand{WidgetCommandType::next, widgetDate(95)}.isExpired(now)));
    EXPECT_TRUE((WidgetCommand{WidgetCommandType::next, widgetDate(94.9)}.isExpired(now)));
    EXPECT_FALSE((WidgetCommand{WidgetCommandType::next, widgetDate(200)}.isExpired(now)));
}

} // namespace
