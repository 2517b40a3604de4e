// Two real processes open a session that each side knows by the other's certificate.
#include "Platform/Nearby/PeerListener.h"
#include "Platform/Nearby/PeerSession.h"
#include "TolvaCore/Nearby/Identity/DeviceIdentity.h"

#include "Support/ChildProcess.h"
#include "Support/EventLoop.h"

#include <QCoreApplication>
#include <QHostAddress>

#include <gtest/gtest.h>

#include <cstdio>

using namespace Tolva::Nearby;

namespace {

// Runs one session between two processes. The parent listens on loopback and starts this same
// program again, passing its port and certificate fingerprint in these environment variables. The
// child connects with that fingerprint as its pin and sends its own fingerprint once the session
// is ready. The parent compares it with the one from the connection and answers, and the child
// prints the answer to standard output, where the parent reads it.
const char* const portVariable = "TOLVA_TEST_PEER_PORT";
const char* const pinVariable = "TOLVA_TEST_PEER_PIN";

// The key is parsed as an elliptic-curve key, so the identity has to hold one of that kind.
TlsCredentials processCredentials(const DeviceIdentity& identity)
{
    return {QSslCertificate(identity.certificatePem, QSsl::Pem), QSslKey(identity.privateKeyPem, QSsl::Ec)};
}

// The other device: this test program started again with only this test, which runs only when the
// parent's test has set the variables.
TEST(DISABLED_PeerProcessChild, ConnectsAnnouncesItselfAndWaitsForTheAnswer)
{
    const QByteArray port = qgetenv(portVariable);
    // Someone running the disabled tests by hand gets here too; without a port there is no parent
    // to connect to.
    if (port.isEmpty())
        GTEST_SKIP();
    const DeviceIdentity identity = makeDeviceIdentity(QStringLiteral("child"));
    auto session = PeerSession::connectTo(QStringLiteral("127.0.0.1"), port.toUShort(), processCredentials(identity),
                                          QString::fromLatin1(qgetenv(pinVariable)));
    std::optional<QByteArray> answer;
    QObject::connect(session.get(), &PeerSession::ready, [&] { session->send(identity.fingerprint.toLatin1()); });
    QObject::connect(session.get(), &PeerSession::messageReceived, [&](const QByteArray& m) { answer = m; });
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return answer.has_value(); }, std::chrono::seconds(30)));
    // The prefix lets the parent pick this line out of GoogleTest's own output.
    std::printf("child-answer %s\n", answer->constData());
    // Output to a pipe is buffered in blocks, so without the flush the line could wait until the
    // process exits.
    std::fflush(stdout);
}

TEST(PeerProcessTest, TwoProcessesPairTheirSessionByCertificates)
{
    const DeviceIdentity identity = makeDeviceIdentity(QStringLiteral("parent"));
    std::unique_ptr<PeerSession> accepted;
    std::optional<QByteArray> announced;
    PeerListener listener(processCredentials(identity), [&](std::unique_ptr<PeerSession> session) {
        // Connect before the move below: afterwards the local pointer is null. The session has to
        // be kept in the outer variable, or it would be destroyed when this handler returns.
        QObject::connect(session.get(), &PeerSession::messageReceived, [&](const QByteArray& m) { announced = m; });
        accepted = std::move(session);
    });
    // Port 0 lets the system pick a free one, so the child can be started only after this call,
    // when serverPort() is known.
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));

    // The filter alone would not run the child's test, because its DISABLED_ prefix needs the
    // second flag as well.
    TestSupport::RunningProgram child(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=DISABLED_PeerProcessChild.*"), QStringLiteral("--gtest_also_run_disabled_tests")},
        {QStringLiteral("%1=%2").arg(QString::fromLatin1(portVariable)).arg(listener.serverPort()),
         QStringLiteral("%1=%2").arg(QString::fromLatin1(pinVariable), identity.fingerprint)});
    ASSERT_TRUE(child.isRunning());
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return announced.has_value(); }, std::chrono::seconds(60)));
    // The fingerprint the child computed of its own certificate is the one TLS showed us.
    EXPECT_EQ(QString::fromLatin1(*announced), accepted->peerFingerprint());
    ASSERT_TRUE(accepted->send("welcome"));
    // Gives the event loop time to send the answer before the loop below starts waiting for the
    // child's output.
    TestSupport::processEventsFor(std::chrono::milliseconds(200));
    QString line;
    // GoogleTest's own lines come first and are skipped, up to 200 of them. If the answer never
    // comes, the last line read differs and the check below fails.
    for (int i = 0; i < 200 && !line.startsWith(QStringLiteral("child-answer")); ++i)
        line = child.readLine(30000);
    EXPECT_EQ(line, QStringLiteral("child-answer welcome"));
}

} // namespace
