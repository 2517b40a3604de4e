// Downloads keep only whole, successful bodies in staging, each with its own bytes; cut ones leave nothing.
#include "TolvaCore/Nearby/Files/HttpDownloads.h"

#include "FileFakes.h"

#include "Support/FileSizeLimit.h"

#include "Support/EventLoop.h"

#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Tolva::Multipeer;

namespace {

// A server that answers each path with a canned answer and closes, as a peer's server might misbehave.
class CannedServer {
public:
    // Listens as soon as it is built. Answers are looked up by path when a request arrives, so a
    // test hands them over first and then asks url() for addresses.
    explicit CannedServer(QHash<QByteArray, QByteArray> answers) : answers_(std::move(answers))
    {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // Drains the queue until nextPendingConnection() returns null, so no waiting client is
            // left over, however many connections stand behind one signal.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray head = socket->readAll();
                    // The path is the second word of the request line: "GET /whole HTTP/1.1" split
                    // at spaces gives "/whole". The first read is expected to hold at least that
                    // line.
                    const QByteArray path = head.split(' ').value(1);
                    socket->write(answers_.value(path, "HTTP/1.1 500 No\r\nContent-Length: 0\r\n\r\n"));
                    // Closes after the written bytes have gone out. The close is what ends an
                    // answer without a Content-Length, and what cuts short one that announced more
                    // than it carries.
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // No port is given, so the system picks a free one and url() reads it back from
        // serverPort().
        server_.listen(QHostAddress::LocalHost);
    }
    QUrl url(const QString& path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path)); }

private:
    // Declared before server_ and so destroyed after it, because the handlers that read the
    // answers hang on server_ and its sockets.
    QHash<QByteArray, QByteArray> answers_;
    QTcpServer server_;
};

// Starts seven downloads together and compares each outcome with its row, then lists staging to
// show that it holds the stored files and nothing more.
TEST(HttpDownloadsTest, OnlyAWhole2xxBodyIsKeptAndNothingElseLeavesAFile)
{
    const QByteArray song = NearbyTest::patternBytes(200000);
    CannedServer server({
        {"/whole", "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(song.size()) + "\r\n\r\n" + song},
        {"/unsized", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nuntil the close"},
        {"/empty", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"},
        {"/short", "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\nonly this"},
        {"/missing", "HTTP/1.1 404 Not Found\r\nContent-Length: 14\r\n\r\nFile not found"},
        {"/part", "HTTP/1.1 206 Partial Content\r\nContent-Length: 4\r\n\r\npart"},
    });
    using Kind = HttpDownloads::Outcome::Kind;
    // One download and what must come of it. The body is compared for stored rows alone, so the
    // failed and refused rows leave it empty.
    struct Case {
        const char* path;
        QString name;
        Kind kind;
        QByteArray body;
    };
    // The order matters, as the last check picks "/missing" by its index 6. "/whole" is asked for
    // twice under one name to make the two files compete for it, and the "../../" name must still
    // end up directly in staging. "/short" announces 5000 bytes and sends 9, so it fails, while
    // "/missing" delivers its 14 bytes whole and is refused for its status.
    const std::vector<Case> cases{
        {"/whole", QStringLiteral("01 Intro.mp3"), Kind::stored, song},
        {"/whole", QStringLiteral("01 Intro.mp3"), Kind::stored, song},
        {"/unsized", QStringLiteral("../../escape.mp3"), Kind::stored, "until the close"},
        {"/empty", QStringLiteral("empty.mp3"), Kind::stored, ""},
        {"/part", QStringLiteral("part.mp3"), Kind::stored, "part"},
        {"/short", QStringLiteral("short.mp3"), Kind::failed, {}},
        {"/missing", QStringLiteral("missing.mp3"), Kind::refused, {}},
    };
    QTemporaryDir dir;
    // The folder is not created here, so a stored outcome also needs the downloads to create it.
    const QString staging = dir.path() + QStringLiteral("/staging");
    // Sized before the downloads start, since the callbacks write by index. An empty optional
    // means that nothing has been told yet.
    std::vector<std::optional<HttpDownloads::Outcome>> outcomes(cases.size());
    {
        // The scope ends the downloads before staging is listed, so a file they clean up late or
        // leave behind shows in the count.
        HttpDownloads downloads;
        for (size_t i = 0; i < cases.size(); ++i)
            downloads.download(server.url(QString::fromLatin1(cases[i].path)), staging, cases[i].name,
                               [&outcomes, i](const HttpDownloads::Outcome& outcome) { outcomes[i] = outcome; });
        // Asserted rather than expected, because the checks below dereference every optional.
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return std::ranges::all_of(outcomes, [](const auto& o) { return o.has_value(); }); }));
    }
    QStringList kept;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(outcomes[i]->kind, c.kind) << c.path;
        if (c.kind != Kind::stored)
            continue;
        // The parent folder must be staging itself, which fails both for a name that climbs out
        // and for one that makes a subfolder.
        EXPECT_EQ(QFileInfo(outcomes[i]->path).absolutePath(), QFileInfo(staging).absoluteFilePath()) << c.path;
        EXPECT_EQ(NearbyTest::readBytes(outcomes[i]->path), c.body) << c.path;
        kept.push_back(outcomes[i]->path);
    }
    // Hidden files are listed too, so a partial file under a dot name would be counted. Five rows
    // are stored, so five files are due.
    EXPECT_EQ(QDir(staging).entryList(QDir::Files | QDir::Hidden).size(), kept.size()) << "nothing else, no partial file";
    // A set drops repeated paths, so equal sizes mean that no two outcomes point to the same file.
    EXPECT_EQ(QSet<QString>(kept.begin(), kept.end()).size(), kept.size()) << "two files of one name are both kept";
    EXPECT_EQ(outcomes[6]->status, 404);
}

// Many files at once over every connection, their blocks written on several threads: each is told
// stored only once it lies in staging whole, with its own bytes and no other file's.
TEST(HttpDownloadsTest, ManyFilesAtOnceAreEachInPlaceWithTheirOwnBytesWhenTold)
{
    const qsizetype kib = 1024;
    // Empty, tiny and large bodies are mixed, from 0 bytes to 2100 KiB, so that short downloads
    // finish while long ones are still being written.
    const std::vector<qsizetype> sizes{1, 3 * kib, 700 * kib, 1536 * kib, 0, 64 * kib, 2100 * kib, 5, 900 * kib, 1300 * kib};
    QHash<QByteArray, QByteArray> answers;
    std::vector<QByteArray> bodies;
    for (size_t i = 0; i < sizes.size(); ++i) {
        // The second argument runs from 1 to 10 and gives the files different patterns, so bytes
        // that land in the wrong file are noticed.
        bodies.push_back(NearbyTest::patternBytes(sizes[i], static_cast<int>(i) + 1));
        answers.insert("/" + QByteArray::number(static_cast<int>(i)),
                       "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(sizes[i]) + "\r\n\r\n" + bodies[i]);
    }
    CannedServer server(answers);
    QTemporaryDir dir;
    const QString staging = dir.path() + QStringLiteral("/staging");
    std::vector<std::optional<HttpDownloads::Outcome>> outcomes(sizes.size());
    // What each callback read from disk at the moment it ran, kept apart from the outcome so that
    // it can be compared later.
    std::vector<QByteArray> foundWhenTold(sizes.size());
    // Declared after the vectors its callbacks write to, so it is destroyed before them.
    HttpDownloads downloads;
    for (size_t i = 0; i < sizes.size(); ++i)
        downloads.download(server.url(QStringLiteral("/%1").arg(i)), staging, QStringLiteral("song.flac"),
                           [&, i](const HttpDownloads::Outcome& outcome) {
                               outcomes[i] = outcome;
                               // Read inside the callback on purpose: a read after the wait would
                               // also pass if the last blocks reached the file after the outcome
                               // was told.
                               foundWhenTold[i] = NearbyTest::readBytes(outcome.path);
                           });
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return std::ranges::all_of(outcomes, [](const auto& o) { return o.has_value(); }); }));
    for (size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_EQ(outcomes[i]->kind, HttpDownloads::Outcome::Kind::stored) << i;
        // Compared with == inside EXPECT_TRUE so that a failure prints two sizes instead of
        // megabytes of content.
        EXPECT_TRUE(foundWhenTold[i] == bodies[i]) << i << ": " << foundWhenTold[i].size() << " bytes of " << sizes[i];
    }
    // Ten downloads share the name "song.flac", so ten files in staging also show that none
    // replaced another.
    EXPECT_EQ(NearbyTest::filesIn(staging).size(), static_cast<qsizetype>(sizes.size())) << "nothing else, no partial file";
}

TEST(HttpDownloadsTest, ABodyBeyondTheLargestSongIsCutOffAndKeptNowhere)
{
    const QByteArray big = NearbyTest::patternBytes(5000);
    // The limit set below is 1000 bytes. "/sized" announces its 5000, while "/endless" gives no
    // length, so its excess shows only as the bytes come in. "/small" stays under with 10.
    CannedServer server({
        {"/sized", "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + big},
        {"/endless", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + big},
        {"/small", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789"},
    });
    QTemporaryDir dir;
    std::map<QString, HttpDownloads::Outcome> outcomes;
    {
        // The third argument is the largest body accepted, in bytes. The first two allow 4
        // connections and 60 seconds, so that time plays no part here.
        HttpDownloads downloads(4, std::chrono::seconds(60), 1000);
        for (const char* path : {"/sized", "/endless", "/small"})
            downloads.download(server.url(QString::fromLatin1(path)), dir.path(), QStringLiteral("song.mp3"),
                               [&outcomes, path](const HttpDownloads::Outcome& o) { outcomes[QString::fromLatin1(path)] = o; });
        // The map gains one entry per path, so three entries mean that the three downloads have
        // been told.
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return outcomes.size() == 3; }));
    }
    EXPECT_EQ(outcomes["/sized"].kind, HttpDownloads::Outcome::Kind::failed);
    EXPECT_EQ(outcomes["/endless"].kind, HttpDownloads::Outcome::Kind::failed);
    EXPECT_EQ(outcomes["/small"].kind, HttpDownloads::Outcome::Kind::stored);
    // The files go straight into the temporary folder, and the one left is that of "/small".
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// A server that sends the head and part of a body, then nothing, holding the connection open.
class StallingServer {
public:
    // Announcing more than is sent makes a stall, while equal numbers make a complete answer on a
    // connection that stays open.
    explicit StallingServer(qsizetype announced, qsizetype sent)
    {
        QObject::connect(&server_, &QTcpServer::newConnection, [this, announced, sent] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, announced, sent] {
                    // The request is read and dropped, so any path gets the same answer.
                    socket->readAll();
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(announced) + "\r\n\r\n" +
                                  NearbyTest::patternBytes(sent));
                });
                // The socket lives as long as server_. Nothing here disconnects it, so the client
                // sees silence and not a close, which would end the download in another way.
                socket->setParent(&server_);
            }
        });
        server_.listen(QHostAddress::LocalHost);
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/song").arg(server_.serverPort())); }

private:
    QTcpServer server_;
};

// However a download stops short (a peer that stalls past the time, the downloader going mid-file, a
// disk that fills), the download fails and no partial file stays in staging.
TEST(HttpDownloadsTest, ADownloadCutShortFailsAndLeavesNoPartialFile)
{
    enum class Stop { stalled, cancelled, diskFull };
    struct Case {
        const char* label;
        Stop stop;
    };
    const qsizetype mib = 1024 * 1024;
    for (const Case& c : {Case{"a stalled peer", Stop::stalled}, Case{"the downloads end mid-file", Stop::cancelled},
                          Case{"the disk fills mid-file", Stop::diskFull}}) {
        QTemporaryDir dir;
        const QString staging = dir.path() + QStringLiteral("/staging");
        // For a full disk the server sends the whole 3 MiB, so that the file limit is what stops
        // the download. The other cases get 300000 of 3145728 bytes and cannot finish.
        const bool whole = c.stop == Stop::diskFull;
        StallingServer server(3 * mib, whole ? 3 * mib : 300000);
        std::optional<HttpDownloads::Outcome> outcome;
        // Held by pointer so that the cancelled case can destroy it mid-file. One second makes the
        // stall quick to notice, and 60 keeps the timer out of the other cases.
        auto downloads = std::make_unique<HttpDownloads>(4, std::chrono::seconds(c.stop == Stop::stalled ? 1 : 60));
        // Limits files to 1 MiB when set, a third of the body. As a local optional it is also
        // lifted when an ASSERT returns early.
        std::optional<TestSupport::FileSizeLimit> full;
        if (c.stop == Stop::diskFull)
            full.emplace(mib);
        downloads->download(server.url(), staging, QStringLiteral("song.flac"), [&](const HttpDownloads::Outcome& o) { outcome = o; });
        if (c.stop == Stop::cancelled) {
            // A file in staging proves that writing has begun. Destroying the downloads earlier
            // would pass without any partial file to remove.
            ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !NearbyTest::filesIn(staging).isEmpty(); })) << c.label;
            downloads.reset();
            // Gives a callback that was already queued the time to run, so that the check for
            // silence means something.
            TestSupport::processEventsFor(std::chrono::milliseconds(100));
            EXPECT_FALSE(outcome) << c.label << ": nothing is told once the downloads are gone";
        } else {
            ASSERT_TRUE(TestSupport::processEventsUntil([&] { return outcome.has_value(); })) << c.label;
            EXPECT_EQ(outcome->kind, HttpDownloads::Outcome::Kind::failed) << c.label;
        }
        full.reset();
        // Ends the downloads before staging is listed. In the cancelled case the pointer is
        // already null and this does nothing.
        downloads.reset();
        EXPECT_TRUE(NearbyTest::filesIn(staging).isEmpty()) << c.label << ": " << NearbyTest::filesIn(staging).join(u' ').toStdString();
    }
}

// A server that keeps each connection for the next request, counting the connections it was asked to
// open and the requests it answered.
class KeepingServer {
public:
    explicit KeepingServer(QHash<QByteArray, QByteArray> bodies) : bodies_(std::move(bodies))
    {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                ++accepted;
                socket->setParent(&server_);
                // Bytes not yet answered on this connection. The handler shares ownership, so the
                // buffer lasts as long as the handler does.
                auto received = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
                    *received += socket->readAll();
                    // Answers each complete head in the buffer and removes it with its blank line.
                    // Two requests in one read get two answers, and half a head waits for the next
                    // read.
                    for (qsizetype end; (end = received->indexOf("\r\n\r\n")) >= 0; received->remove(0, end + 4)) {
                        const QByteArray body = bodies_.value(received->left(end).split(' ').value(1));
                        // With the connection kept open, Content-Length is what tells the client
                        // where one body ends and the next answer starts.
                        socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                        ++answered;
                    }
                });
            }
        });
        server_.listen(QHostAddress::LocalHost);
    }
    QUrl url(const QString& path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path)); }

    int accepted = 0;
    int answered = 0;

private:
    QHash<QByteArray, QByteArray> bodies_;
    QTcpServer server_;
};

// Many files from one host go over at most the host's few connections, each kept for the next file,
// rather than a connection per file.
TEST(HttpDownloadsTest, ManyFilesFromOneHostShareItsFewConnections)
{
    constexpr int files = 40;
    QHash<QByteArray, QByteArray> bodies;
    // Lengths run from 20000 to 59000 bytes, so an answer matched to the wrong request differs in
    // size as well as content.
    for (int i = 0; i < files; ++i)
        bodies.insert("/" + QByteArray::number(i), NearbyTest::patternBytes(20000 + i * 1000, i + 1));
    KeepingServer server(bodies);
    QTemporaryDir dir;
    std::vector<std::optional<HttpDownloads::Outcome>> outcomes(files);
    // The argument is the number of connections allowed per host, the same 4 that bounds
    // server.accepted below.
    HttpDownloads downloads(4);
    for (int i = 0; i < files; ++i)
        downloads.download(server.url(QStringLiteral("/%1").arg(i)), dir.path(), QStringLiteral("song.flac"),
                           [&outcomes, i](const HttpDownloads::Outcome& outcome) { outcomes[i] = outcome; });
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return std::ranges::all_of(outcomes, [](const auto& o) { return o.has_value(); }); }));
    for (int i = 0; i < files; ++i) {
        ASSERT_EQ(outcomes[i]->kind, HttpDownloads::Outcome::Kind::stored) << i;
        EXPECT_TRUE(NearbyTest::readBytes(outcomes[i]->path) == bodies.value("/" + QByteArray::number(i))) << i;
    }
    // Exactly one request per file: a repeated one would raise the count above 40.
    EXPECT_EQ(server.answered, files);
    EXPECT_GE(server.accepted, 1);
    // With 40 files over at most 4 connections, some must have carried ten or more.
    EXPECT_LE(server.accepted, 4);
}

TEST(HttpDownloadsTest, AServerThatIsNotThereIsUnreachable)
{
    QTemporaryDir dir;
    std::optional<HttpDownloads::Outcome> outcome;
    HttpDownloads downloads;
    // Port 1 on loopback refuses connections.
    downloads.download(QUrl(QStringLiteral("http://127.0.0.1:1/x.mp3")), dir.path(), QStringLiteral("x.mp3"),
                       [&](const HttpDownloads::Outcome& o) { outcome = o; });
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return outcome.has_value(); }));
    // Having no connection at all is told apart from a refusal by status and from a body that
    // broke off.
    EXPECT_EQ(outcome->kind, HttpDownloads::Outcome::Kind::unreachable);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

} // namespace
