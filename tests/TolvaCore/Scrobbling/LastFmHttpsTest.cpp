// The real transport against a loopback HTTPS service with a certificate made for the test.
#include "TolvaCore/Scrobbling/LastFmClient.h"
#include "TolvaCore/Scrobbling/LastFmTransport.h"
#include "TolvaCore/Scrobbling/ScrobblingSettings.h"

#include "Support/FakeLastFm.h"
#include "Support/TemporaryHome.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace LastFmHttpsTesting {

using namespace Tolva::Scrobbling;

// One HTTP/1.1 exchange per connection: the request's head and its form body are kept, the answer is
// `status` and `body`.
class FakeHttpsService {
public:
    // Listening starts at the end, once the TLS settings are in place, since connections are
    // accepted with the configuration the server has at that time.
    FakeHttpsService(const QString& certificate, const QString& key)
    {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificateChain(QSslCertificate::fromPath(certificate));
        QFile keyFile(key);
        keyFile.open(QIODevice::ReadOnly);
        configuration.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa));
        // Concerns only the client's certificate, which the service does not ask for. The client's
        // check of the service is its own and is what the tests below exercise.
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        server_.setSslConfiguration(configuration);
        QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, [this] {
            // The socket is also the context of the inner connection, so its handler disappears
            // together with it.
            while (QTcpSocket* socket = server_.nextPendingConnection())
                QObject::connect(socket, &QIODevice::readyRead, socket, [this, socket] { read(socket); });
        });
        // Port 0 lets the system pick a free one, so parallel runs do not collide; address() must
        // therefore ask the server for the port.
        server_.listen(QHostAddress::LocalHost, 0);
    }

    QUrl address() const { return QUrl(QStringLiteral("https://127.0.0.1:%1/2.0/").arg(server_.serverPort())); }

    QByteArray requestHead;
    QByteArray requestBody;
    // Read when the answer is written, so a test sets `status` and `body` before its exchange, and
    // may change them between two.
    int status = 200;
    QByteArray body = "<lfm status=\"ok\"><scrobbles accepted=\"1\" ignored=\"0\"/></lfm>";

private:
    // A request may arrive in several pieces, so bytes gather in `buffer_` until a whole request
    // can be taken. The buffer is shared by all connections, which works because the tests run one
    // exchange at a time; clearing it readies it for the next.
    void read(QTcpSocket* socket)
    {
        buffer_ += socket->readAll();
        const std::optional<TestSupport::HttpRequest> request = TestSupport::takeHttpRequest(buffer_);
        if (!request)
            return;
        requestHead = request->head;
        requestBody = request->body;
        buffer_.clear();
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: text/xml\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // Qt sends what is still waiting to be written before it closes, so the answer is not cut
        // off.
        socket->disconnectFromHost();
    }

    QSslServer server_;
    QByteArray buffer_;
};

class LastFmHttpsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
#if defined(__SANITIZE_THREAD__)
        // The fake service's TLS and the transport's both run in the uninstrumented libcrypto, on two
        // threads, which the thread sanitizer cannot follow; the transport's threading is the serial
        // queue's, checked by the scripted-service tests.
        GTEST_SKIP() << "TLS on two threads is opaque to the thread sanitizer";
#endif
        // Skipping in SetUp keeps the test body from running, so no test goes on to use a null
        // `service`.
        if (!QSslSocket::supportsSsl())
            GTEST_SKIP() << "no TLS backend";
        certificate = folder.filePath(QStringLiteral("service.pem"));
        key = folder.filePath(QStringLiteral("service.key"));
        ASSERT_TRUE(TestSupport::makeLoopbackCertificate(certificate, key));
        service = std::make_unique<FakeHttpsService>(certificate, key);
    }

    // The fake service lives on this thread and needs its event loop, so the wait must process
    // events; simply blocking would keep the service from ever answering. After 20 seconds without
    // a reply the test is marked as failed and gets a default Reply, so the caller can still go
    // on.
    Reply exchange(CurlLastFmTransport& transport, std::optional<QByteArray> form)
    {
        std::optional<Reply> answer;
        transport.send(service->address(), std::move(form), [&answer](const Reply& reply) { answer = reply; });
        QElapsedTimer waited;
        waited.start();
        while (!answer && waited.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(answer.has_value());
        return answer.value_or(Reply{});
    }

    QTemporaryDir folder;
    QString certificate;
    QString key;
    std::unique_ptr<FakeHttpsService> service;
};

TEST_F(LastFmHttpsTest, AWriteGoesAsAFormBodyThatTheServiceCanCheck)
{
    CurlLastFmTransport transport(certificate);
    // The title holds a plus sign and spaces and the artist accented letters, which are what form
    // encoding most easily spoils.
    Parameters request = scrobbleParameters({{QStringLiteral("A + B"), QStringLiteral("\u00c9l\u00e8ve"), std::nullopt, 12}});
    request[QStringLiteral("api_key")] = QStringLiteral("key");
    request[QStringLiteral("sk")] = QStringLiteral("secret-session");
    const Parameters sent = signedParameters(request, QStringLiteral("shared"));
    const Reply reply = exchange(transport, formBody(sent));
    EXPECT_EQ(readReply(reply).kind, ReplyClass::ok);
    EXPECT_TRUE(service->requestHead.startsWith("POST /2.0/ HTTP/1.1"));
    EXPECT_FALSE(service->requestHead.contains("secret-session")); // never in the address or a header
    EXPECT_TRUE(service->requestHead.toLower().contains("content-type: application/x-www-form-urlencoded"));
    Parameters received;
    // QUrlQuery leaves a bare plus as it is, so "A + B" comes back intact only if its spaces
    // travel as %20 and its plus as %2B; spaces sent as plus signs would read "A+++B".
    for (const auto& [name, value] : QUrlQuery(QString::fromLatin1(service->requestBody)).queryItems(QUrl::FullyDecoded))
        received[name] = value;
    EXPECT_EQ(received, sent);
    // `received` already contains api_sig, so the signature can match only because that entry is
    // left out of the calculation.
    EXPECT_EQ(signature(received, QStringLiteral("shared")), received.at(QStringLiteral("api_sig")));
}

TEST_F(LastFmHttpsTest, AServiceThatIsNotTrustedIsNotSpokenTo)
{
    CurlLastFmTransport transport; // the system's certificates only
    const Reply reply = exchange(transport, QByteArray("method=track.scrobble"));
    EXPECT_TRUE(reply.transportError);
    // The connection is given up during the handshake, before any of the form is sent.
    EXPECT_TRUE(service->requestBody.isEmpty());
    EXPECT_EQ(readReply(reply).kind, ReplyClass::temporary);
}

TEST_F(LastFmHttpsTest, AProxysPageUnder200IsAFailure)
{
    CurlLastFmTransport transport(certificate);
    service->body = "<html><body>Please log in to the network</body></html>";
    // A status of 200 is not enough: the body must be a reply of the service. With 503 below, the
    // same page counts as temporary, so the status matters too.
    EXPECT_EQ(readReply(exchange(transport, QByteArray("x=1"))).kind, ReplyClass::failed);
    service->status = 503;
    EXPECT_EQ(readReply(exchange(transport, QByteArray("x=1"))).kind, ReplyClass::temporary);
}

struct AddressCase {
    const char* stored;
    const char* expected;
};

class ScrobblingAddressTest : public ::testing::TestWithParam<AddressCase> {
protected:
    // Built anew for every case, as gtest makes a fixture per test, because each case writes to
    // the defaults.
    TestSupport::TemporaryHome home;
};

TEST_P(ScrobblingAddressTest, OnlyAnHttpsAddressIsTaken)
{
    VeskKitCore::Defaults::setString(QString::fromLatin1(GetParam().stored), Settings::apiAddress());
    EXPECT_EQ(Settings::credentials().apiAddress, QUrl(QString::fromLatin1(GetParam().expected)));
}

// An https address with a host is taken as stored. Plain http, and https with no host, both fall
// back to the built-in address instead of giving an empty or unencrypted one.
INSTANTIATE_TEST_SUITE_P(Cases, ScrobblingAddressTest,
                         ::testing::Values(AddressCase{"https://example.org/2.0/", "https://example.org/2.0/"},
                                           AddressCase{"http://example.org/2.0/", "https://ws.audioscrobbler.com/2.0/"},
                                           AddressCase{"", "https://ws.audioscrobbler.com/2.0/"},
                                           AddressCase{"https:///nohost", "https://ws.audioscrobbler.com/2.0/"}));

} // namespace LastFmHttpsTesting
