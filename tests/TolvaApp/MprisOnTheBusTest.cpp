// The desktop's media controls drive the real player over a bus of the test's own.
#include "Support/EventLoop.h"
#include "Support/PrivateSessionBus.h"
#include "Support/TemporaryHome.h"
#include "TolvaCore/Playback/PlaybackTestSupport.h"

#include "TolvaCore/Playback/Remote/NowPlayingCenter.h"

#include <QDBusVariant>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Tolva;

namespace {

// Started by the first test that needs it and stopped with the program.
TestSupport::PrivateSessionBus& privateBus()
{
    static TestSupport::PrivateSessionBus bus;
    return bus;
}

class MprisOnTheBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip here also skips the test body, but TearDown still runs, with center still null.
        if (!privateBus().isRunning())
            GTEST_SKIP() << "no dbus-daemon";
        first = source->add(QStringLiteral("First"), 180);
        last = source->add(QStringLiteral("Last"), 120);
        queue = Queue::create(Queue::Options{source, {}, false});
        player = HybridPlayer::create(HybridPlayer::Options{queue, std::make_unique<Platform::RecordingAudioOutput>(), false});
        center = NowPlayingCenter::create(player, privateBus().connect(QStringLiteral("tolva-mpris")));
        ASSERT_TRUE(center->isPublished());
        // First plays with Last behind it, and repeat is off, so exactly one song follows and the
        // queue ends after it.
        player->play({first, last}, false, nullptr, std::nullopt, RepeatMode::off);
        settle();
    }
    void TearDown() override
    {
        // The center goes before the connection it publishes on. Both connections are then dropped
        // by name, because Qt keeps named connections for the whole process and the next test
        // would otherwise meet the old ones.
        center.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("tolva-mpris"));
        QDBusConnection::disconnectFromBus(QStringLiteral("desktop-shell"));
    }
    void settle() { TestSupport::processEventsFor(std::chrono::milliseconds(100)); }
    // What the desktop reads follows the player a few hops later: a loaded machine needs more than a glance.
    static bool until(const std::function<bool()>& condition) { return TestSupport::processEventsUntil(condition); }
    bool statusIs(const char* status)
    {
        // Each try asks for the property again over the bus, so this waits for what a desktop
        // would read and not for the player's own state.
        return until([&] { return property("PlaybackStatus").toString() == QLatin1String(status); });
    }

    QDBusMessage send(const QString& interface, const QString& method, const QVariantList& arguments)
    {
        // The request leaves on a second connection with its own name, so it crosses the bus as
        // one from a separate desktop program would.
        return privateBus().callFromAnotherThread(QStringLiteral("desktop-shell"), Platform::MprisService::serviceName(),
                                           Platform::MprisService::objectPath(), interface, method, arguments);
    }
    void call(const char* method) { send(playerInterface, QString::fromLatin1(method), {}); settle(); }
    QVariant property(const char* name)
    {
        const QDBusMessage reply = send(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                        {playerInterface, QString::fromLatin1(name)});
        // Get wraps its value in a D-Bus variant, which is unwrapped here. A reply without
        // arguments gives an invalid QVariant, which reads as an empty string or as false.
        return reply.arguments().isEmpty() ? QVariant() : reply.arguments().first().value<QDBusVariant>().variant();
    }
    void setProperty(const char* name, const QVariant& value)
    {
        // Set expects a variant as its third argument. Without the QDBusVariant wrapper the value
        // would be sent as its bare type and the signature would not match.
        send(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
             {playerInterface, QString::fromLatin1(name), QVariant::fromValue(QDBusVariant(value))});
        settle();
    }

    const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
    TestSupport::TemporaryHome home;
    std::shared_ptr<PlaybackTesting::FakeSongSource> source = std::make_shared<PlaybackTesting::FakeSongSource>();
    SongPtr first, last;
    std::shared_ptr<Queue> queue;
    std::shared_ptr<HybridPlayer> player;
    std::shared_ptr<NowPlayingCenter> center;
};

TEST_F(MprisOnTheBusTest, StopStopsAndPlayStartsTheSongFromItsBeginning)
{
    // Moved away from the start so that the 0 expected at the end shows a restart and not a
    // resume.
    player->setCurrentPlaybackTime(60);
    ASSERT_TRUE(statusIs("Playing"));
    call("Stop");
    EXPECT_TRUE(statusIs("Stopped"));
    call("Play");
    EXPECT_TRUE(statusIs("Playing"));
    EXPECT_EQ(player->currentSong(), first);
    EXPECT_DOUBLE_EQ(player->currentPlaybackTime(), 0);
}

TEST_F(MprisOnTheBusTest, ARateOfZeroPausesWhereTheSongIs)
{
    player->setCurrentPlaybackTime(30);
    setProperty("Rate", 0.0);
    EXPECT_TRUE(statusIs("Paused"));
    call("Play");
    // Unlike after Stop, Play carries on from second 30; the tolerance leaves room for a small
    // drift.
    EXPECT_NEAR(player->currentPlaybackTime(), 30, 0.1);
}

TEST_F(MprisOnTheBusTest, NextIsOfferedWhileASongFollows)
{
    EXPECT_TRUE(property("CanGoNext").toBool());
    call("Next");
    // The checks below hold only on the last song, so the test ends here if Next did not get
    // there.
    ASSERT_TRUE(until([&] { return player->currentSong() == last; }));
    EXPECT_TRUE(until([&] { return !property("CanGoNext").toBool(); }));
    EXPECT_TRUE(property("CanGoPrevious").toBool());
    // Repeating the whole list puts First after Last again, so next must be offered once more.
    setProperty("LoopStatus", QStringLiteral("Playlist"));
    EXPECT_TRUE(until([&] { return property("CanGoNext").toBool(); }));
}

} // namespace
