// Devices on a link know each other by certificate; messages sent while one is away arrive in order later.
#include "TolvaCore/Nearby/Identity/DeviceIdentity.h"
#include "TolvaCore/Nearby/Messages/TextMessage.h"
#include "TolvaCore/Nearby/Transport/Announcement.h"
#include "TolvaCore/Nearby/Transport/MultipeerCommunicator.h"
#include "TolvaCore/Nearby/Transport/PeerLinks.h"

#include "Platform/Nearby/TransportExecutor.h"

#include "Support/EventLoop.h"

#include <gtest/gtest.h>

#include <QSslConfiguration>
#include <QSslSocket>

#include <mutex>

using namespace Tolva::Multipeer;
using Tolva::Nearby::DeviceIdentity;
using Tolva::Nearby::makeDeviceIdentity;
using TestSupport::processEventsUntil;

namespace {

// Loaded sanitizer builds can take seconds over a handshake; nothing here waits that long when it works.
constexpr std::chrono::milliseconds slowMachineTimeout = std::chrono::seconds(30);

// One device on loopback, without DNS-SD, keeping what it hears.
struct Device {
    // The handlers capture this, so a Device has to stay at the address where it was built. With
    // listenOn left at 0 the port is known only once start() has reported it.
    explicit Device(const QString& name, quint16 listenOn = 0,
                    std::chrono::milliseconds connectTimeout = slowMachineTimeout)
        : identity(makeDeviceIdentity(name)),
          communicator(
              std::make_unique<MultipeerCommunicator>(identity, options(name, listenOn, connectTimeout), handlers()))
    {
    }

    // Static, so a test can build the same settings again for restart() with a fixed port. The
    // uuid follows from the name: "Study" gives "Study-uuid", which the tests compare with what
    // the other side learned.
    static MultipeerCommunicator::Options options(const QString& name, quint16 port,
                                                  std::chrono::milliseconds connectTimeout = slowMachineTimeout)
    {
        return {name, name + QStringLiteral("-uuid"), QStringLiteral("Desktop"), port, false, connectTimeout, {}};
    }

    // Peers are recorded by fingerprint, not by name, so an entry can be matched to the identity
    // of another Device. The handlers left empty are events that these tests do not look at.
    MultipeerCommunicator::Handlers handlers()
    {
        return {[this](const Peer& from, const QByteArray& m) { received.emplace_back(from.fingerprint, m); },
                [this](const Peer& from) { disconnected.push_back(from.fingerprint); },
                [this](const Peer& gone) { lost.push_back(gone.fingerprint); }, {}, {}, {}, {}, {}};
    }

    // Returns the port that the communicator reported, or 0 if none came in time. Clearing the
    // field first keeps an earlier port from ending the wait at once. connectByAddress reads the
    // same field later.
    quint16 start()
    {
        port = 0;
        communicator->start([this](quint16 p) { port = p; });
        processEventsUntil([this] { return port != 0; }, slowMachineTimeout);
        return port;
    }

    bool lists(const Device& other) const { return communicator->peer(other.identity.fingerprint).has_value(); }
    // Dereferences without a check, so call it only while lists(other) holds, as it does after
    // connectByAddress has succeeded.
    Peer peerFor(const Device& other) const { return *communicator->peer(other.identity.fingerprint); }

    // Keeps the order of arrival, which lets tests compare by index. It copies the messages on
    // every call, also when used as a wait condition.
    std::vector<QByteArray> messagesFrom(const Device& other) const
    {
        std::vector<QByteArray> messages;
        for (const auto& [fingerprint, message] : received) {
            if (fingerprint == other.identity.fingerprint)
                messages.push_back(message);
        }
        return messages;
    }

    // Members are built in the order declared here: the communicator comes last because it is
    // given the identity and handlers that write to the lists. On destruction it goes first, while
    // those lists still exist.
    DeviceIdentity identity;
    std::vector<std::pair<QString, QByteArray>> received;
    std::vector<QString> disconnected;
    std::vector<QString> lost;
    quint16 port = 0;
    std::unique_ptr<MultipeerCommunicator> communicator;
};

// Only `from` is given an address, and `to` must have been started so that its port is set. Each
// side lists the other in its own time, so the wait covers both. ASSERT_TRUE needs a void function
// and leaves only this helper.
void connectByAddress(Device& from, Device& to)
{
    from.communicator->addPeer({QStringLiteral("127.0.0.1"), to.port});
    ASSERT_TRUE(processEventsUntil([&] { return from.lists(to) && to.lists(from); }, slowMachineTimeout));
}

TEST(CommunicatorTest, DevicesAddedByAddressKnowEachOtherByCertificateAndTalkBothWays)
{
    Device kitchen(QStringLiteral("Kitchen"));
    Device study(QStringLiteral("Study"));
    ASSERT_NE(kitchen.start(), 0);
    ASSERT_NE(study.start(), 0);
    connectByAddress(kitchen, study);

    // Kitchen was given nothing but an address and a port, so the name and uuid checked here must
    // have come over the link.
    const Peer studyPeer = kitchen.peerFor(study);
    EXPECT_EQ(studyPeer.displayName, QStringLiteral("Study"));
    EXPECT_EQ(studyPeer.uuid, QStringLiteral("Study-uuid"));
    EXPECT_EQ(study.peerFor(kitchen).uuid, QStringLiteral("Kitchen-uuid"));

    kitchen.communicator->send(MessageKind::pairRequest, studyPeer);
    // The comma and space inside the name check that the list encoding keeps it as one entry
    // instead of splitting it in two.
    kitchen.communicator->send(MessageKind::offerFiles, encodeList({QStringLiteral("Song, Part 2.mp3")}), studyPeer);
    // The explicit length of 6 counts four letters and two bytes that are not printable, and
    // leaves out the literal's closing null.
    kitchen.communicator->sendData(QByteArray("TOLM\x01\x02", 6), studyPeer);
    // More than the socket takes at once: the rest waits its turn, in order.
    std::vector<QByteArray> large;
    // Twelve messages of 1 MiB, filled with 'a' to 'l'. A different letter in each makes a swapped
    // or mixed-up message show in the comparison.
    for (char c = 'a'; c < 'a' + 12; ++c)
        large.emplace_back(1024 * 1024, c);
    for (const QByteArray& message : large)
        kitchen.communicator->sendData(message, studyPeer);
    // A short message queued behind 12 MiB: it must not overtake the large ones.
    kitchen.communicator->send(MessageKind::pushReady, studyPeer);
    // Three short messages, twelve large ones and the closing one make 16, so the large ones sit
    // at indexes 3 to 14 and pushReady at 15.
    ASSERT_TRUE(processEventsUntil([&] { return study.messagesFrom(kitchen).size() == 16; }, slowMachineTimeout));
    const auto heard = study.messagesFrom(kitchen);
    EXPECT_EQ(TextMessage::parse(heard[0]), (TextMessage{MessageKind::pairRequest, std::nullopt}));
    const std::optional<TextMessage> offer = TextMessage::parse(heard[1]);
    // Stops the test before the next line dereferences an offer or argument that is not there.
    ASSERT_TRUE(offer && offer->argument);
    EXPECT_EQ(decodeList(*offer->argument), QStringList{QStringLiteral("Song, Part 2.mp3")});
    EXPECT_EQ(heard[2], QByteArray("TOLM\x01\x02", 6));
    for (std::size_t i = 0; i < large.size(); ++i)
        EXPECT_EQ(heard[3 + i], large[i]) << i;
    EXPECT_EQ(TextMessage::parse(heard[15]), (TextMessage{MessageKind::pushReady, std::nullopt}));

    // Study never added an address; it answers through the Peer it got from kitchen's incoming
    // connection.
    study.communicator->send(MessageKind::pairConfirmed, study.peerFor(kitchen));
    ASSERT_TRUE(processEventsUntil([&] { return kitchen.messagesFrom(study).size() == 1; }, slowMachineTimeout));
    EXPECT_EQ(TextMessage::parse(kitchen.messagesFrom(study)[0]), (TextMessage{MessageKind::pairConfirmed, std::nullopt}));
}

TEST(CommunicatorTest, EverythingSentWhileADeviceIsAwayArrivesInOrderOnceItIsBack)
{
    Device kitchen(QStringLiteral("Kitchen"));
    Device study(QStringLiteral("Study"));
    kitchen.start();
    const quint16 port = study.start();
    connectByAddress(kitchen, study);
    // Copied while study is listed, and used for sending after study has stopped and come back.
    const Peer studyPeer = kitchen.peerFor(study);

    study.communicator->stop();
    ASSERT_TRUE(processEventsUntil([&] { return !study.lists(kitchen); }, slowMachineTimeout));
    quint16 again = 0;
    // Asks for the port study had before, because kitchen is not told of a new address. The
    // handlers given at construction stay in use, so later messages still land in study.received.
    study.communicator->restart(Device::options(QStringLiteral("Study"), port), [&](quint16 p) { again = p; });
    ASSERT_TRUE(processEventsUntil([&] { return again != 0; }, slowMachineTimeout));
    EXPECT_EQ(again, port);

    // The number in each argument, "song 0.mp3" to "song 4.mp3", is what shows the order on
    // arrival.
    for (int i = 0; i < 5; ++i)
        kitchen.communicator->send(MessageKind::fileTransferFailed, QStringLiteral("song %1.mp3").arg(i), studyPeer);
    // Nothing was sent to study earlier in this test, so a count of 5 means these messages and no
    // repeats.
    ASSERT_TRUE(processEventsUntil([&] { return study.messagesFrom(kitchen).size() == 5; }, slowMachineTimeout));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(TextMessage::parse(study.messagesFrom(kitchen)[i])->argument, QStringLiteral("song %1.mp3").arg(i));
    }
}

// Here the device that stops is the one that dialled, so study knows it only from an incoming
// connection. The next test covers a device that was added by address.
TEST(CommunicatorTest, ADeviceThatCameInLeavesTheListWhenItStops)
{
    Device kitchen(QStringLiteral("Kitchen"));
    Device study(QStringLiteral("Study"));
    kitchen.start();
    study.start();
    connectByAddress(kitchen, study);

    kitchen.communicator->stop();
    // Each side learns on its own transport thread, so neither waits on the other's news.
    ASSERT_TRUE(processEventsUntil([&] { return !study.lists(kitchen) && kitchen.communicator->discoveredPeers().empty(); },
                                   slowMachineTimeout));
    // Comparing with a list of one entry also checks that the loss was reported once, not several
    // times.
    EXPECT_EQ(study.lost, std::vector<QString>{kitchen.identity.fingerprint});
    EXPECT_EQ(study.disconnected, std::vector<QString>{kitchen.identity.fingerprint});
    EXPECT_TRUE(kitchen.communicator->discoveredPeers().empty());
}

TEST(CommunicatorTest, ADeviceThatCannotBeReachedIsDroppedWithWhatWaitedForIt)
{
    Device kitchen(QStringLiteral("Kitchen"));
    // Held by pointer so that the whole device can be destroyed in the middle of the test.
    auto study = std::make_unique<Device>(QStringLiteral("Study"));
    kitchen.start();
    study->start();
    connectByAddress(kitchen, *study);
    const Peer studyPeer = kitchen.peerFor(*study);

    study.reset();
    ASSERT_TRUE(processEventsUntil([&] { return kitchen.disconnected.size() == 1; }, slowMachineTimeout));
    // Added by address, it stays listed until it is tried and not there.
    EXPECT_TRUE(kitchen.communicator->peer(studyPeer.fingerprint));
    // Sending is what makes kitchen try the address again. Nothing listens there now, so the
    // attempt fails and study leaves the list.
    kitchen.communicator->send(MessageKind::pairRequest, studyPeer);
    // Ten seconds is less than kitchen's connect timeout of 30, so the drop has to come from the
    // failed attempt and not from that timeout running out.
    ASSERT_TRUE(processEventsUntil([&] { return !kitchen.communicator->peer(studyPeer.fingerprint); }, std::chrono::seconds(10)));
    EXPECT_EQ(kitchen.lost, std::vector<QString>{studyPeer.fingerprint});
}

// Uses a bare TLS socket in place of a communicator, since the client has to finish the handshake
// and then break the message framing.
TEST(CommunicatorTest, ASessionAnnouncingMoreThanAHelloBeforeSayingWhoItIsEndsAtOnce)
{
    // A silent connection is given a minute here, so only the bound can end this one in time.
    Device study(QStringLiteral("Study"), 0, std::chrono::minutes(1));
    study.start();
    const DeviceIdentity stranger = makeDeviceIdentity(QStringLiteral("Stranger"));
    QSslSocket socket;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setProtocol(QSsl::TlsV1_3);
    configuration.setLocalCertificate(QSslCertificate(stranger.certificatePem, QSsl::Pem));
    configuration.setPrivateKey(QSslKey(stranger.privateKeyPem, QSsl::Ec));
    // The client does not verify study's certificate, so the handshake cannot fail on that and the
    // test reaches the framing.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket.setSslConfiguration(configuration);
    bool ended = false;
    // Written only once the handshake is done. Read high byte first, 10000000 in hex announces
    // 268,435,456 bytes, of which 100 follow, so the frame never completes.
    QObject::connect(&socket, &QSslSocket::encrypted, [&] {
        // Only the length of a frame far larger than a hello, and a few of its bytes.
        socket.write(QByteArray::fromHex("10000000") + QByteArray(100, 'x'));
    });
    QObject::connect(&socket, &QSslSocket::disconnected, [&] { ended = true; });
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), study.port);
    // Half of the minute study allows a silent connection, so reaching that limit would fail the
    // test.
    ASSERT_TRUE(processEventsUntil([&] { return ended; }, std::chrono::seconds(30)));
    EXPECT_TRUE(study.communicator->discoveredPeers().empty());
    EXPECT_TRUE(study.received.empty());
}

// Records a PeerLinks' reports, which come on the transport thread.
struct LinkReports {
    // Guards both fields below: the transport thread writes them while the test thread reads them.
    std::mutex mutex;
    std::vector<Tolva::Nearby::SessionError> unreachable;
    int connected = 0;
};

TEST(CommunicatorTest, AnAddressAnsweredWithAnotherCertificateGetsNothing)
{
    Device study(QStringLiteral("Study"));
    study.start();
    const DeviceIdentity kitchen = makeDeviceIdentity(QStringLiteral("Kitchen"));
    // Only its fingerprint is used, as the one expected at study's address. No device in the test
    // presents this certificate.
    const DeviceIdentity claimed = makeDeviceIdentity(QStringLiteral("Claimed"));

    Tolva::Nearby::TransportExecutor executor(QStringLiteral("test.transport"));
    // Shared with the callbacks, which hold their own references, so a report can still be written
    // for as long as a callback exists.
    auto reports = std::make_shared<LinkReports>();
    std::unique_ptr<Tolva::Nearby::PeerLinks> links;
    // The links are created, used and later destroyed through the executor, not directly from the
    // test's thread.
    executor.run([&] {
        Tolva::Nearby::PeerLinks::Events events;
        events.unreachable = [reports](const Tolva::Nearby::PeerTarget&, Tolva::Nearby::SessionError e) {
            std::lock_guard lock(reports->mutex);
            reports->unreachable.push_back(e);
        };
        events.connected = [reports](const Peer&, const auto&, const QHostAddress&, quint16) {
            std::lock_guard lock(reports->mutex);
            ++reports->connected;
        };
        links = std::make_unique<Tolva::Nearby::PeerLinks>(
            executor,
            Tolva::Nearby::TlsCredentials{QSslCertificate(kitchen.certificatePem, QSsl::Pem),
                                          QSslKey(kitchen.privateKeyPem, QSsl::Ec)},
            encodeHello({QStringLiteral("Kitchen"), QStringLiteral("k"), QStringLiteral("Desktop"), kitchen.fingerprint, 1}),
            std::move(events));
        // The address and port are study's, but the fingerprint is that of `claimed`, so the
        // certificate that answers cannot match.
        links->send({QStringLiteral("127.0.0.1"), study.port, claimed.fingerprint}, TextMessage{MessageKind::pairRequest, {}}.encoded());
    });
    ASSERT_TRUE(processEventsUntil([&] {
        std::lock_guard lock(reports->mutex);
        return !reports->unreachable.empty();
    }, slowMachineTimeout));
    {
        // The enclosing block releases the lock before events are processed again; holding it
        // longer would block any further report.
        std::lock_guard lock(reports->mutex);
        EXPECT_EQ(reports->unreachable[0], Tolva::Nearby::SessionError::wrongPeer);
        EXPECT_EQ(reports->connected, 0);
    }
    // A message that should not arrive cannot be waited for, so this leaves 200 ms for one to show
    // up before checking that study heard nothing.
    TestSupport::processEventsFor(std::chrono::milliseconds(200));
    EXPECT_TRUE(study.received.empty());
    // Ends the links on the executor while it still exists; left to the end of the scope, they
    // would be destroyed on the test's thread.
    executor.run([&] { links.reset(); });
}

} // namespace
