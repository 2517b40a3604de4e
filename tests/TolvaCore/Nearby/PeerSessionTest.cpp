// Device sessions: both sides know each other by certificate; any other certificate, or none, gets no session.
#include "Platform/Nearby/PeerListener.h"
#include "Platform/Nearby/PeerSession.h"
#include "TolvaCore/Nearby/Identity/DeviceIdentity.h"

#include "Support/EventLoop.h"

#include <QHostAddress>

#include <gtest/gtest.h>

using namespace Tolva::Nearby;

namespace {

// Opens real TLS sessions on loopback within one process, between a listener and clients that
// present a matching setup, expect another certificate, or have none. The fixture's handler
// receives each session the listener hands over, hooks up its signals and keeps it, so tests can
// look at both ends. Nothing moves unless events are processed, so each test waits on a condition
// before checking results. A session that is not ready refuses to send.
TlsCredentials credentialsOf(const DeviceIdentity& identity)
{
    return {QSslCertificate(identity.certificatePem, QSsl::Pem), QSslKey(identity.privateKeyPem, QSsl::Ec)};
}

// One device listening on loopback, keeping what its sessions see.
class PeerSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test connects to a listener
        // without a port.
        ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    }

    // Reads the port at the time of the call, which works because SetUp has already started the
    // listener.
    std::unique_ptr<PeerSession> connectClient(const DeviceIdentity& identity, const QString& pin = {})
    {
        return PeerSession::connectTo(QStringLiteral("127.0.0.1"), listener.serverPort(), credentialsOf(identity), pin);
    }

    const DeviceIdentity serverIdentity = makeDeviceIdentity(QStringLiteral("server"));
    const DeviceIdentity clientIdentity = makeDeviceIdentity(QStringLiteral("client"));
    std::vector<std::unique_ptr<PeerSession>> accepted;
    std::vector<QByteArray> serverReceived;
    std::vector<SessionError> serverErrors;
    // Declared last on purpose of order: its initialiser reads serverIdentity, which must exist by
    // then, and it is destroyed first, so it cannot hand over a session after the lists its
    // handler fills are gone.
    PeerListener listener{credentialsOf(serverIdentity), [this](std::unique_ptr<PeerSession> session) {
                              QObject::connect(session.get(), &PeerSession::messageReceived,
                                               [this](const QByteArray& m) { serverReceived.push_back(m); });
                              QObject::connect(session.get(), &PeerSession::failed,
                                               [this](SessionError e) { serverErrors.push_back(e); });
                              // Moving comes after the connections, since the local pointer is
                              // null from here on.
                              accepted.push_back(std::move(session));
                          }};
};

TEST_F(PeerSessionTest, BothSidesKnowEachOtherByCertificateAndExchangeMessages)
{
    auto client = connectClient(clientIdentity, serverIdentity.fingerprint);
    std::vector<QByteArray> clientReceived;
    QObject::connect(client.get(), &PeerSession::messageReceived, [&](const QByteArray& m) { clientReceived.push_back(m); });
    // The two ends become ready at different moments, so both are awaited; the size is tested
    // before the first element is touched.
    ASSERT_TRUE(TestSupport::processEventsUntil(
        [&] { return client->isReady() && accepted.size() == 1 && accepted[0]->isReady(); }));
    EXPECT_EQ(client->peerFingerprint(), serverIdentity.fingerprint);
    EXPECT_EQ(accepted[0]->peerFingerprint(), clientIdentity.fingerprint);

    // A TLS record carries at most 16384 bytes, so this message takes at least 19 of them and must
    // still arrive as a single message.
    const QByteArray big(300000, 'b');
    EXPECT_TRUE(client->send("pairRequest"));
    EXPECT_TRUE(client->send(big));
    EXPECT_TRUE(accepted[0]->send("pairConfirmed"));
    // The server must count exactly two messages: a large one delivered in pieces would raise the
    // number and fail.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return serverReceived.size() == 2 && clientReceived.size() == 1; }));
    EXPECT_EQ(serverReceived[0], QByteArray("pairRequest"));
    EXPECT_EQ(serverReceived[1], big);
    EXPECT_EQ(clientReceived[0], QByteArray("pairConfirmed"));
    EXPECT_TRUE(serverErrors.empty());
}

TEST_F(PeerSessionTest, ACertificateOtherThanThePinnedOneIsRefused)
{
    const DeviceIdentity other = makeDeviceIdentity(QStringLiteral("other"));
    // The listener presents serverIdentity's certificate while the client expects the one of
    // "other", so the client is the side that refuses.
    auto client = connectClient(clientIdentity, other.fingerprint);
    std::optional<SessionError> error;
    QObject::connect(client.get(), &PeerSession::failed, [&](SessionError e) { error = e; });
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return error.has_value(); }));
    EXPECT_EQ(*error, SessionError::wrongPeer);
    EXPECT_FALSE(client->isReady());
    // Failing the pin check leaves the session unusable: send reports false instead of queueing
    // the message for later.
    EXPECT_FALSE(client->send("pairRequest"));
}

TEST_F(PeerSessionTest, AClientWithoutCertificateGetsNoSession)
{
    // Calls connectTo directly because connectClient always supplies an identity; default
    // credentials hold a null certificate and a null key.
    auto client = PeerSession::connectTo(QStringLiteral("127.0.0.1"), listener.serverPort(), TlsCredentials());
    std::optional<SessionError> error;
    QObject::connect(client.get(), &PeerSession::failed, [&](SessionError e) { error = e; });
    // Under TLS 1.3 the client finishes its side of the handshake before the server refuses it, so it may
    // count itself ready until the server's alert arrives; it must not stay so.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !serverErrors.empty() && !client->isReady(); }));
    EXPECT_FALSE(client->send("pairRequest"));
    // Server errors are recorded only through sessions the handler was given, so after the wait
    // above there is at least one session here to check.
    for (const auto& session : accepted)
        EXPECT_FALSE(session->isReady());
}

} // namespace
