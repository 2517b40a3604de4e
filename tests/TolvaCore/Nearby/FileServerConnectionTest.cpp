// How the file server keeps, limits and ends its connections.
#include "TolvaCore/Nearby/FileServer/HttpFileServer.h"
#include "TolvaCore/Nearby/FileServer/ServerCore.h"

#include "Support/EventLoop.h"
#include "FileFakes.h"
#include "HttpExchange.h"
#include "ServedLibrary.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <vector>

using namespace Tolva::FileServer;
using TestSupport::KeptConnection;
using TestSupport::Response;

namespace connection_test {

class FileServerConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        library = root.path() + "/Music";
        QDir().mkpath(library);
        for (const auto& [name, size] : std::vector<std::pair<QString, qsizetype>>{{"song.mp3", 100}, {"big.flac", 3 * 1024 * 1024 + 5}}) {
            QFile file(library + "/" + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(NearbyTest::patternBytes(size));
        }
    }

    void start(std::chrono::milliseconds idleTimeout = std::chrono::seconds(30))
    {
        HttpFileServer::Options options = NearbyTest::servingOptions(library);
        options.idleTimeout = idleTimeout;
        NearbyTest::startServing(options, server, running);
    }

    QByteArray get(const QString& path, const QByteArray& extra = {}) const
    {
        return NearbyTest::getRequest(running.token, path, extra);
    }

    QTemporaryDir root;
    QString library;
    std::unique_ptr<HttpFileServer> server;
    HttpFileServer::Running running;
};

TEST_F(FileServerConnectionTest, AKeptConnectionAnswersRequestsInTheOrderSent)
{
    start();
    const QByteArray song = NearbyTest::patternBytes(100);
    const QByteArray big = NearbyTest::patternBytes(3 * 1024 * 1024 + 5);
    KeptConnection connection(running.port);
    ASSERT_TRUE(connection.connected());

    connection.send(get("/files/song.mp3"));
    Response first = connection.next();
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.body, song);
    EXPECT_FALSE(first.headers.contains("connection"));

    // Sent ahead, all at once: a whole file, a range, a page, a file missing, and a range again.
    connection.send(get("/files/big.flac") + get("/files/big.flac", "Range: bytes=-7\r\n") + get("/") +
                    get("/files/none.mp3") + get("/files/song.mp3", "Range: bytes=3-5\r\n"));
    const Response whole = connection.next();
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body, big);
    const Response last = connection.next();
    EXPECT_EQ(last.status, 206);
    EXPECT_EQ(last.body, big.right(7));
    const Response page = connection.next();
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains("Tolva Web Uploader"));
    const Response missing = connection.next();
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, "File not found");
    const Response range = connection.next();
    EXPECT_EQ(range.status, 206);
    EXPECT_EQ(range.body, song.mid(3, 3));
    EXPECT_TRUE(connection.connected());
}

// A request without the run's token gets the bare 404, and the connection still serves the next one
// that has it: nothing of the refused request leaks into the next answer.
TEST_F(FileServerConnectionTest, ARequestWithoutTheTokenDoesNotSpoilTheConnection)
{
    start();
    KeptConnection connection(running.port);
    for (const QByteArray& stranger :
         {QByteArray("GET /files/song.mp3 HTTP/1.1\r\n\r\n"), "GET /" + QByteArray(32, 'a') + "/files/song.mp3 HTTP/1.1\r\n\r\n"}) {
        connection.send(stranger + get("/files/song.mp3"));
        const Response refused = connection.next();
        EXPECT_EQ(refused.status, 404);
        EXPECT_TRUE(refused.body.isEmpty());
        EXPECT_FALSE(refused.headers.contains("content-type"));
        const Response served = connection.next();
        EXPECT_EQ(served.status, 200);
        EXPECT_EQ(served.body, NearbyTest::patternBytes(100));
    }
}

// Whatever a closing request is followed by is never read: one answer, then the connection ends.
TEST_F(FileServerConnectionTest, AClosingRequestIsTheConnectionsLast)
{
    start();
    struct Case {
        const char* label;
        QByteArray request;
        int status;
    };
    const QByteArray token = running.token.toUtf8();
    const std::vector<Case> cases{
        {"asks to close", get("/files/song.mp3", "Connection: close\r\n"), 200},
        {"close among options", get("/files/song.mp3", "Connection: TE, Close\r\n"), 200},
        {"HTTP/1.0", "GET /" + token + "/files/song.mp3 HTTP/1.0\r\n\r\n", 200},
        {"no protocol version", "GET /" + token + "/files/song.mp3\r\n\r\n", 200},
        {"a body with a get", "GET /" + token + "/files/song.mp3 HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", 200},
        {"a file closing", get("/files/big.flac", "Connection: close\r\n"), 200},
        {"bad request line", "GARBAGE\r\n\r\n", 400},
        {"not a get", "POST /" + token + "/ HTTP/1.1\r\n\r\n", 405},
        {"head", "HEAD /" + token + "/ HTTP/1.1\r\n\r\n", 405},
        {"no token, closing", "GET /files/song.mp3 HTTP/1.1\r\nConnection: close\r\n\r\n", 404},
    };
    for (const Case& c : cases) {
        KeptConnection connection(running.port);
        connection.send(c.request + get("/files/song.mp3"));
        const Response answer = connection.next();
        EXPECT_EQ(answer.status, c.status) << c.label;
        EXPECT_TRUE(answer.complete) << c.label;
        EXPECT_EQ(answer.headers.value("connection"), "close") << c.label;
        EXPECT_TRUE(connection.closedWithin(5000)) << c.label;
        EXPECT_TRUE(connection.left().isEmpty()) << c.label << ": the request after it was answered";
    }
}

// A connection silent for the idle time is closed, whether it never asked or was kept after an answer;
// one still asking is not.
TEST_F(FileServerConnectionTest, ASilentConnectionIsClosedAfterTheIdleTime)
{
    start(std::chrono::milliseconds(400));
    KeptConnection silent(running.port);
    KeptConnection kept(running.port);
    KeptConnection busy(running.port);
    kept.send(get("/files/song.mp3"));
    EXPECT_EQ(kept.next().status, 200);
    const auto began = std::chrono::steady_clock::now();
    // Asks every 100 ms for a second, well past the idle time.
    while (std::chrono::steady_clock::now() - began < std::chrono::seconds(1)) {
        busy.send(get("/files/song.mp3"));
        ASSERT_EQ(busy.next().status, 200);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(silent.closedWithin(3000));
    EXPECT_TRUE(kept.closedWithin(3000));
    EXPECT_TRUE(busy.connected());
    busy.send(get("/files/song.mp3"));
    EXPECT_EQ(busy.next().status, 200);
}

// Past the cap a connection is answered 503 and closed, and once one closes a new one is served again.
TEST_F(FileServerConnectionTest, ConnectionsPastTheCapAreRefusedUntilOneCloses)
{
    start();
    std::vector<std::unique_ptr<KeptConnection>> open;
    for (int i = 0; i < ServerCore::maximumConnections; ++i) {
        open.push_back(std::make_unique<KeptConnection>(running.port));
        open.back()->send(get("/files/song.mp3"));
        ASSERT_EQ(open.back()->next().status, 200) << i;
    }
    KeptConnection extra(running.port);
    extra.send(get("/files/song.mp3"));
    const Response refused = extra.next();
    EXPECT_EQ(refused.status, 503);
    EXPECT_TRUE(refused.complete);
    EXPECT_TRUE(extra.closedWithin(5000));
    // The kept ones are still served.
    open.front()->send(get("/files/song.mp3"));
    EXPECT_EQ(open.front()->next().status, 200);

    open.pop_back();
    int status = 0;
    for (int attempt = 0; attempt < 50 && status != 200; ++attempt) {
        status = TestSupport::exchange(running.port, get("/files/song.mp3")).status;
        if (status != 200)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(status, 200);
}

} // namespace connection_test
