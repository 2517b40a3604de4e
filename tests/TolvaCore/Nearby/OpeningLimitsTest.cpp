// Links that never prove themselves hold little and close in time; only a vouched device sends large messages.
#include "TolvaCore/Nearby/Identity/DeviceIdentity.h"
#include "TolvaCore/Nearby/Messages/TextMessage.h"
#include "TolvaCore/Nearby/Transport/Announcement.h"
#include "TolvaCore/Nearby/Transport/MultipeerCommunicator.h"

#include "Platform/Nearby/OpeningSlots.h"
#include "Platform/Nearby/PeerSession.h"

#include "Support/EventLoop.h"

#include <QDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's own count; its header is not installed with every compiler.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

using namespace Tolva::Multipeer;
using TestSupport::processEventsUntil;

namespace {

// Loaded sanitizer builds can take seconds over a handshake; nothing here waits that long when it works.
constexpr std::chrono::milliseconds slowMachineTimeout = std::chrono::seconds(30);

int threadCount()
{
    return static_cast<int>(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Bytes the heap holds for live objects (not what the allocator keeps back after they were freed).
qint64 heldBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<qint64>(__sanitizer_get_current_allocated_bytes());
#else
    return static_cast<qint64>(mallinfo2().uordblks);
#endif
}

// A connection from outside that says `opening` and then nothing of its own accord.
class RawConnection {
public:
    RawConnection(quint16 port, QByteArrayView opening)
    {
        descriptor_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
            say(opening);
        else
            closed_ = true;
    }
    ~RawConnection() { ::close(descriptor_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    void say(QByteArrayView bytes)
    {
        if (!closed_ && ::send(descriptor_, bytes.data(), bytes.size(), MSG_NOSIGNAL) != bytes.size())
            closed_ = true;
    }
    // Whether the other side has ended the connection; what it sent is read and set aside.
    bool closedByOtherSide()
    {
        char unread[4096];
        while (!closed_) {
            const ssize_t got = ::recv(descriptor_, unread, sizeof(unread), MSG_DONTWAIT);
            if (got > 0)
                continue;
            closed_ = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
            break;
        }
        return closed_;
    }

private:
    int descriptor_ = -1;
    bool closed_ = false;
};

// A TLS record head announcing a ClientHello of 512 bytes, which then comes a byte at a time.
const QByteArray slowHelloHead("\x16\x03\x01\x02\x00", 5);

// One device on loopback, without DNS-SD, keeping what it hears.
struct Device {
    explicit Device(const QString& name, std::chrono::milliseconds openingTime = slowMachineTimeout,
                    std::function<bool(const QString&)> vouchedFor = {})
        : identity(Tolva::Nearby::makeDeviceIdentity(name)),
          communicator(identity,
                       {.peerName = name, .uuid = name + QStringLiteral("-uuid"), .deviceType = QStringLiteral("Desktop"), .port = 0,
                        .useDiscovery = false, .connectTimeout = openingTime, .vouchedFor = std::move(vouchedFor)},
                       {[this](const Peer& from, const QByteArray& m) { received.emplace_back(from.fingerprint, m); },
                        [this](const Peer& from) { disconnected.push_back(from.fingerprint); }, {}, {}, {}, {}, {}, {}})
    {
        communicator.start([this](quint16 p) { port = p; });
        processEventsUntil([this] { return port != 0; }, slowMachineTimeout);
    }

    bool heardFrom(const Device& other, qsizetype size) const
    {
        return std::ranges::any_of(received, [&](const auto& r) { return r.first == other.identity.fingerprint && r.second.size() == size; });
    }
    bool lostSessionWith(const Device& other) const
    {
        return std::ranges::find(disconnected, other.identity.fingerprint) != disconnected.end();
    }

    Tolva::Nearby::DeviceIdentity identity;
    std::vector<std::pair<QString, QByteArray>> received;
    std::vector<QString> disconnected;
    quint16 port = 0;
    MultipeerCommunicator communicator;
};

TEST(OpeningLimitsTest, ConnectionsThatNeverProveThemselvesHoldLittleAndAreClosedAfterTheOpeningTime)
{
    Device device(QStringLiteral("Listening"), std::chrono::seconds(2));
    ASSERT_NE(device.port, 0);
    const int threadsBefore = threadCount();
    const qint64 heldBefore = heldBytes();

    // The slow ones first, so that they are taken and left to the opening time rather than turned away.
    std::vector<std::unique_ptr<RawConnection>> slow;
    slow.push_back(std::make_unique<RawConnection>(device.port, QByteArray("TLVB") + slowHelloHead));
    slow.push_back(std::make_unique<RawConnection>(device.port, slowHelloHead));
    TestSupport::processEventsFor(std::chrono::milliseconds(200));
    std::vector<std::unique_ptr<RawConnection>> flood;
    for (int i = 0; i < 300; ++i)
        flood.push_back(std::make_unique<RawConnection>(device.port, QByteArrayView("TLVB")));

    int mostThreads = threadsBefore;
    qint64 mostHeld = heldBefore;
    auto dripped = std::chrono::steady_clock::now();
    const bool allClosed = processEventsUntil([&] {
        mostThreads = std::max(mostThreads, threadCount());
        mostHeld = std::max(mostHeld, heldBytes());
        // The slow ones keep sending, a byte every tenth of a second: far too slow to finish in time.
        if (std::chrono::steady_clock::now() - dripped > std::chrono::milliseconds(100)) {
            dripped = std::chrono::steady_clock::now();
            for (const auto& connection : slow)
                connection->say("\x01");
        }
        const auto closed = [](const auto& connection) { return connection->closedByOtherSide(); };
        return std::ranges::all_of(flood, closed) && std::ranges::all_of(slow, closed);
    }, slowMachineTimeout);

    EXPECT_TRUE(allClosed) << "connections that never presented a token or a hello are still held";
    const Tolva::Nearby::OpeningSlots::Limits limits;
    EXPECT_LE(mostThreads - threadsBefore, limits.perAddress + 2) << "a thread for each connection that sent the marker";
    EXPECT_LT(mostHeld - heldBefore, 16 * 1024 * 1024) << "the heap grew by " << (mostHeld - heldBefore) << " bytes";

    // The slots went with them: a device that says who it is still gets in from the same address.
    Device visitor(QStringLiteral("Visitor"));
    visitor.communicator.addPeer({QStringLiteral("127.0.0.1"), device.port});
    EXPECT_TRUE(processEventsUntil([&] { return device.communicator.peer(visitor.identity.fingerprint).has_value(); }, slowMachineTimeout));
}

// A message larger than a file's chunk, which a device that is neither paired nor trusted may send only
// when asked for something large.
const QByteArray largeMessage(3 * 1024 * 1024, 'x');

TEST(SessionBoundsTest, OnlyADeviceVouchedForOrAskedSendsMoreThanAFileChunkAtOnce)
{
    struct Case {
        const char* label;
        bool vouched;
        bool asked;
        bool taken;
    };
    for (const Case c : {Case{"a stranger's", false, false, false}, Case{"a paired device's", true, false, true},
                         Case{"the answer of a device asked for its library", false, true, true}}) {
        Device listening(QStringLiteral("Listening"), slowMachineTimeout, [vouched = c.vouched](const QString&) { return vouched; });
        Device visitor(QStringLiteral("Visitor"));
        visitor.communicator.addPeer({QStringLiteral("127.0.0.1"), listening.port});
        ASSERT_TRUE(processEventsUntil([&] { return listening.communicator.peer(visitor.identity.fingerprint) &&
                                                    visitor.communicator.peer(listening.identity.fingerprint); },
                                       slowMachineTimeout))
            << c.label;
        const Peer listeningPeer = *visitor.communicator.peer(listening.identity.fingerprint);
        if (c.asked) {
            listening.communicator.send(MessageKind::browseLibraryRequest, *listening.communicator.peer(visitor.identity.fingerprint));
            ASSERT_TRUE(processEventsUntil([&] { return !visitor.received.empty(); }, slowMachineTimeout)) << c.label;
        }
        visitor.communicator.sendData(largeMessage, listeningPeer);
        visitor.communicator.sendData(QByteArray("after"), listeningPeer);
        ASSERT_TRUE(processEventsUntil([&] { return listening.heardFrom(visitor, 5) || listening.lostSessionWith(visitor); },
                                       slowMachineTimeout))
            << c.label;
        EXPECT_EQ(listening.heardFrom(visitor, largeMessage.size()), c.taken) << c.label;
        EXPECT_EQ(listening.lostSessionWith(visitor), !c.taken) << c.label;
    }
}


TEST(SessionBoundsTest, ASecondSessionOpenedWithOneCertificateReplacesTheFirst)
{
    Device listening(QStringLiteral("Listening"));
    const Tolva::Nearby::DeviceIdentity twin = Tolva::Nearby::makeDeviceIdentity(QStringLiteral("Twin"));
    const Tolva::Nearby::TlsCredentials credentials{QSslCertificate(twin.certificatePem, QSsl::Pem), QSslKey(twin.privateKeyPem, QSsl::Ec)};
    const QByteArray hello = encodeHello({QStringLiteral("Twin"), QStringLiteral("twin-uuid"), QStringLiteral("Desktop"), twin.fingerprint, 1});
    std::vector<std::unique_ptr<Tolva::Nearby::PeerSession>> sessions;
    std::vector<int> ended;
    const auto open = [&] {
        sessions.push_back(Tolva::Nearby::PeerSession::connectTo(QStringLiteral("127.0.0.1"), listening.port, credentials,
                                                                 listening.identity.fingerprint));
        Tolva::Nearby::PeerSession* session = sessions.back().get();
        const int number = static_cast<int>(sessions.size()) - 1;
        QObject::connect(session, &Tolva::Nearby::PeerSession::ready, [session, hello] { session->send(hello); });
        QObject::connect(session, &Tolva::Nearby::PeerSession::failed, [&ended, number] { ended.push_back(number); });
    };
    open();
    ASSERT_TRUE(processEventsUntil([&] { return listening.communicator.peer(twin.fingerprint).has_value(); }, slowMachineTimeout));
    for (int next = 1; next < 3; ++next) {
        open();
        ASSERT_TRUE(processEventsUntil([&] { return !ended.empty() && ended.back() == next - 1; }, slowMachineTimeout))
            << "session " << next - 1 << " is still held beside session " << next;
    }
    EXPECT_EQ(ended, (std::vector<int>{0, 1}));
    EXPECT_TRUE(sessions.back()->isReady());
    EXPECT_TRUE(listening.communicator.peer(twin.fingerprint).has_value());
}

} // namespace
