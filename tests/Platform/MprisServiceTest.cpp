// The desktop's media controls: the player found by its name, its state read, commands and writes obeyed.
#include "Platform/Bus/BusArgumentLimits.h"
#include "Platform/Mpris/MprisService.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>

#include "Support/PrivateSessionBus.h"

#include <gtest/gtest.h>

using Platform::MprisService;

namespace {

// Drives MprisService over a private session bus and checks what reaches the player behind it.
// FakePlayer notes commands in a list and keeps position, volume, shuffle and loop mode as plain
// fields, which the tests read directly. The bus and its address are shared by the suite, while
// the player and the service are built anew for each test. Property reads, property writes and
// method calls are thin wrappers that all end in sendTo, so a test makes a D-Bus request first and
// then looks at either the reply or the fake player.
class FakePlayer final : public Platform::MprisPlayer {
public:
    QString playbackStatus() const override { return status; }
    QVariantMap metadata() const override
    {
        // The track id has to be a D-Bus object path, and it is the one setPosition compares
        // against. The length is in microseconds: 180000000 is three minutes.
        return {{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/tolva/track/1")))},
                {QStringLiteral("xesam:title"), QStringLiteral("Song")},
                {QStringLiteral("xesam:artist"), QStringList{QStringLiteral("Artist")}},
                {QStringLiteral("mpris:length"), qlonglong(180000000)}};
    }
    qint64 positionMicroseconds() const override { return position; }
    double volume() const override { return level; }
    void setVolume(double v) override { level = v; }
    bool shuffle() const override { return shuffled; }
    void setShuffle(bool on) override { shuffled = on; }
    QString loopStatus() const override { return loop; }
    void setLoopStatus(const QString& status) override { loop = status; }
    bool canGoNext() const override { return true; }
    bool canGoPrevious() const override { return true; }
    bool canPlay() const override { return true; }
    void play() override { calls << QStringLiteral("play"); }
    void pause() override { calls << QStringLiteral("pause"); }
    void playPause() override { calls << QStringLiteral("playPause"); }
    void stop() override { calls << QStringLiteral("stop"); }
    void next() override { calls << QStringLiteral("next"); }
    void previous() override { calls << QStringLiteral("previous"); }
    // Relative and without limits: an offset of 5000000 from position 0 gives 5000000, and a
    // negative one may take the position below zero.
    void seekBy(qint64 offset) override { position += offset; }
    // A request that names another track leaves the position as it was, so a test sees a move only
    // if the service passed the track id through unchanged.
    void setPosition(const QString& track, qint64 at) override
    {
        if (track == QLatin1String("/org/tolva/track/1"))
            position = at;
    }
    // The address goes into the same list as the commands, so one comparison covers both its exact
    // spelling and its place in the order.
    void openUri(const QString& uri) override { calls << QStringLiteral("open ") + uri; }

    QString status = QStringLiteral("Paused");
    qint64 position = 0;
    double level = 1;
    bool shuffled = false;
    QString loop = QStringLiteral("None");
    // Commands in the order they arrived. They do not touch status, so a "play" here leaves
    // PlaybackStatus at "Paused".
    QStringList calls;
};

// A private session bus, started before any D-Bus thread of this program exists.
class MprisServiceTest : public ::testing::Test {
protected:
    // Runs once, before the first test. The address is kept apart from the bus so that SetUp can
    // fail with a clear message when it is empty.
    static void SetUpTestSuite()
    {
        bus = new TestSupport::PrivateSessionBus;
        address = bus->address();
    }
    static void TearDownTestSuite()
    {
        // Qt keeps named connections in a registry for the whole process, so they outlive the test
        // objects and must be dropped by name, while the bus they lead to still exists.
        QDBusConnection::disconnectFromBus(QStringLiteral("mpris-service"));
        QDBusConnection::disconnectFromBus(QStringLiteral("mpris-client"));
        delete bus;
    }
    void SetUp() override
    {
        ASSERT_FALSE(address.isEmpty()) << "dbus-daemon did not start";
        // connectToBus hands back the existing connection when the name is already in use, so the
        // tests share one connection and each puts a fresh service on it.
        service = std::make_unique<MprisService>(player, QDBusConnection::connectToBus(address, QStringLiteral("mpris-service")));
    }

    // A desktop shell's call: made on a thread of its own while the main thread serves the player.
    QDBusMessage send(const QString& interface, const QString& method, const QVariantList& arguments)
    {
        return sendTo(MprisService::serviceName(), interface, method, arguments);
    }
    // Takes the destination separately, so that a test can address a connection by its unique name
    // instead of the well-known one.
    QDBusMessage sendTo(const QString& destination, const QString& interface, const QString& method,
                        const QVariantList& arguments)
    {
        return bus->callFromAnotherThread(QStringLiteral("mpris-client"), destination, MprisService::objectPath(),
                                          interface, method, arguments);
    }
    // Get answers with a variant inside a variant, and the inner value is returned. An error or an
    // empty reply becomes an invalid QVariant, whose toString() is empty, so a comparison with the
    // expected text fails instead of crashing.
    QVariant property(const QString& interface, const QString& name)
    {
        const QDBusMessage reply = send(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"), {interface, name});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().first().value<QDBusVariant>().variant();
    }
    // Set wants its value wrapped as a D-Bus variant. The reply is dropped here, so a caller
    // learns the outcome from the player's fields or its list of calls.
    void setProperty(const QString& name, const QVariant& value)
    {
        send(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
             {QStringLiteral("org.mpris.MediaPlayer2.Player"), name, QVariant::fromValue(QDBusVariant(value))});
    }
    QDBusMessage call(const QString& method, const QVariantList& arguments = {})
    {
        return send(QStringLiteral("org.mpris.MediaPlayer2.Player"), method, arguments);
    }

    static inline TestSupport::PrivateSessionBus* bus = nullptr;
    static inline QString address;
    FakePlayer player;
    // Declared after player and therefore destroyed before it: the service works on that very
    // object, not on a copy.
    std::unique_ptr<MprisService> service;
};

TEST_F(MprisServiceTest, ThePlayerIsFoundUnderItsNameWithItsIdentity)
{
    EXPECT_TRUE(service->isRegistered());
    EXPECT_EQ(property(QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Identity")).toString(), "Tolva");
    // Shells find the entry, and with it the icon, by this name.
    EXPECT_EQ(property(QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("DesktopEntry")).toString(), "org.tolva.Tolva");
    EXPECT_FALSE(property(QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("HasTrackList")).toBool());
}

TEST_F(MprisServiceTest, StatusAndMetadataAreRead)
{
    // This local name hides the fixture's player, which is why the test writes this->player
    // further down.
    const QString player = QStringLiteral("org.mpris.MediaPlayer2.Player");
    EXPECT_EQ(property(player, QStringLiteral("PlaybackStatus")).toString(), "Paused");
    const QVariant metadata = property(player, QStringLiteral("Metadata"));
    QVariantMap map;
    // A map inside a variant arrives still in its marshalled form, so it has to be streamed out of
    // the QDBusArgument before its keys can be looked up.
    metadata.value<QDBusArgument>() >> map;
    EXPECT_EQ(map.value(QStringLiteral("xesam:title")).toString(), "Song");
    EXPECT_EQ(map.value(QStringLiteral("mpris:length")).toLongLong(), 180000000);
    // Changed after the service was built and already read from, so the 42 shows that Position is
    // fetched from the player at the time of the request.
    this->player.position = 42;
    EXPECT_EQ(property(player, QStringLiteral("Position")).toLongLong(), 42);
}

TEST_F(MprisServiceTest, CommandsReachThePlayer)
{
    for (const char* method : {"PlayPause", "Next", "Previous", "Pause", "Play", "Stop"})
        EXPECT_EQ(call(QString::fromLatin1(method)).type(), QDBusMessage::ReplyMessage) << method;
    // Comparing the whole list also catches a command delivered twice, to the wrong method or out
    // of order.
    EXPECT_EQ(player.calls, QStringList({"playPause", "next", "previous", "pause", "play", "stop"}));
    // The arguments are qlonglong because the D-Bus signature is a 64-bit integer; a plain int
    // would be sent as another type. Seek adds to the position (0 + 5000000), while SetPosition
    // replaces it, giving 1000 and not 5001000.
    call(QStringLiteral("Seek"), {qlonglong(5000000)});
    EXPECT_EQ(player.position, 5000000);
    call(QStringLiteral("SetPosition"),
         {QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/tolva/track/1"))), qlonglong(1000)});
    EXPECT_EQ(player.position, 1000);
}

TEST_F(MprisServiceTest, AnAddressIsOpenedAndARateOfZeroPauses)
{
    EXPECT_EQ(call(QStringLiteral("OpenUri"), {QStringLiteral("file:///music/a%20b.flac")}).type(), QDBusMessage::ReplyMessage);
    // A rate of 1.0 must leave no trace in the list, and 0.0 must arrive as a pause, so exactly
    // one entry follows the opened address. The %20 stays encoded on the way.
    setProperty(QStringLiteral("Rate"), 1.0);
    setProperty(QStringLiteral("Rate"), 0.0);
    EXPECT_EQ(player.calls, QStringList({"open file:///music/a%20b.flac", "pause"}));
}

// An address is held to the bound of the path it names, as the program's own Open holds paths.
TEST_F(MprisServiceTest, AnAddressLongerThanAPathMayBeIsRefused)
{
    const QString prefix = QStringLiteral("file:///music/");
    // The prefix is plain ASCII, one byte a character, so this address is exactly pathBytes long
    // and the bound is tested to the byte.
    const QString longest = prefix + QString(Tolva::BusArgumentLimits::pathBytes - prefix.size(), QLatin1Char('a'));
    // Far too long, one byte too long, and too long only in bytes: é takes two bytes in UTF-8, so
    // half as many characters already fill the bound before the prefix is added.
    for (const QString& uri : {prefix + QString(1 << 20, QLatin1Char('a')), longest + QLatin1Char('a'),
                               prefix + QString(Tolva::BusArgumentLimits::pathBytes / 2, QChar(u'é'))}) {
        const QDBusMessage reply = call(QStringLiteral("OpenUri"), {uri});
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << uri.size();
        EXPECT_EQ(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
    }
    // A refusal must happen before the player is asked. The longest permitted address then passes,
    // which shows that the bound itself is included.
    EXPECT_TRUE(player.calls.isEmpty());
    EXPECT_EQ(call(QStringLiteral("OpenUri"), {longest}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(player.calls, QStringList{QStringLiteral("open ") + longest});
}

TEST_F(MprisServiceTest, ModesAndVolumeAreWritable)
{
    // The three values differ from the fake's defaults of "None", false and 1, so a write that got
    // lost would show.
    setProperty(QStringLiteral("LoopStatus"), QStringLiteral("Playlist"));
    setProperty(QStringLiteral("Shuffle"), true);
    setProperty(QStringLiteral("Volume"), 0.25);
    EXPECT_EQ(this->player.loop, "Playlist");
    EXPECT_TRUE(this->player.shuffled);
    EXPECT_DOUBLE_EQ(this->player.level, 0.25);
}

TEST_F(MprisServiceTest, ASecondPlayerCannotTakeTheName)
{
    FakePlayer other;
    {
        // The connection needs a name of its own; reusing "mpris-service" would give back the
        // connection that already owns the player's name.
        MprisService second(other, QDBusConnection::connectToBus(address, QStringLiteral("mpris-second")));
        EXPECT_FALSE(second.isRegistered());
        // Nor does it answer on its own connection, under its unique name.
        const QString uniqueName = QDBusConnection(QStringLiteral("mpris-second")).baseService();
        // Sent to the unique name because the well-known one would reach the first service, whose
        // answer would prove nothing about the second.
        const QDBusMessage reply = sendTo(uniqueName, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                          {QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Identity")});
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
    }
    // After the service: dropping the connection's last reference first would have Qt's D-Bus thread
    // take it down while the service is being destroyed here.
    QDBusConnection::disconnectFromBus(QStringLiteral("mpris-second"));
}

TEST_F(MprisServiceTest, WithoutABusTheProgramGoesOnWithoutMediaKeys)
{
    FakePlayer other;
    MprisService detached(other, QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                             QStringLiteral("mpris-nowhere")));
    EXPECT_FALSE(detached.isRegistered());
    // Announcing a change has to be harmless without a connection, since the player's state goes
    // on changing whether or not a bus is there.
    detached.propertiesChanged({QStringLiteral("PlaybackStatus")});
    QDBusConnection::disconnectFromBus(QStringLiteral("mpris-nowhere"));
}

} // namespace
