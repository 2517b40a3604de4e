// The file server: each run's own token, whole files and ranges, many clients at once, a cut download survived.
#include "TolvaCore/Nearby/FileServer/HttpFileServer.h"

#include "Support/EventLoop.h"
#include "FileFakes.h"
#include "HttpExchange.h"
#include "ServedLibrary.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <QRegularExpression>

#include <algorithm>
#include <future>
#include <vector>

using namespace Tolva::FileServer;
using TestSupport::exchange;
using TestSupport::Response;

namespace {

// Runs a real HttpFileServer over a temporary library and talks to it through sockets. The fixture
// builds the library, starts the server on a port the system picks and keeps the run's port and
// token, which the request helpers put into each path. Downloads are checked by comparing bytes
// with the same generated pattern that was written to disk; uploads are checked in the staging
// folder and through the uploaded callback, which fills a list once events have run. Tests that
// restart the server go through startServer again, which replaces the stored run.
QByteArray pattern(qsizetype size)
{
    return NearbyTest::patternBytes(size);
}

// Creates missing parent folders and replaces an existing file. A failed ASSERT here leaves only
// this helper, so the calling test goes on with the failure recorded.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Gives each test its own library and its own running server. The folder also holds what path
// checks need: a file outside the library, a link that leads out to it and a link that stays
// inside.
class FileServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        library = root.path() + "/Music";
        writeFile(library + "/song.mp3", pattern(100));
        writeFile(library + "/My Song.flac", pattern(300));
        writeFile(library + "/empty.mp3", {});
        writeFile(library + "/notes.xyz", "notes");
        // 3 * 1048576 + 17 = 3145745 bytes, the total that the range answers for this file must
        // announce.
        writeFile(library + "/Artist/Album/big.m4a", pattern(3 * 1024 * 1024 + 17));
        writeFile(root.path() + "/outside.mp3", "secret");
        // The link sits in the library but its target does not, so a check of the link's own path
        // alone would let the file out.
        ASSERT_TRUE(QFile::link(root.path() + "/outside.mp3", library + "/escape.mp3"));
        ASSERT_TRUE(QFile::link(library + "/song.mp3", library + "/inside-link.mp3"));
        startServer(0);
    }

    // Port 0 asks the system for a free one. The call fills both server and running, so a token or
    // port needed from an earlier run must be copied first.
    void startServer(quint16 port)
    {
        HttpFileServer::Options options = NearbyTest::servingOptions(library);
        options.port = port;
        options.uploadLimit = uploadLimit;
        // Each call adds one entry, so the size of the list tells how many uploads were reported
        // and each entry holds the paths of one upload.
        options.uploaded = [this](const QStringList& paths) { uploaded.push_back(paths); };
        NearbyTest::startServing(options, server, running);
    }

    // Builds a request below the current run's token. Extra header lines must each end in \r\n, as
    // in "Range: bytes=0-0\r\n".
    QByteArray get(const QString& path, const QByteArray& extra = {}) const
    {
        return NearbyTest::getRequest(running.token, path, extra);
    }

    QString staging() const { return library + "/.tolva-received"; }
    // Hidden files are listed too, so leftovers with a leading dot would show up in the
    // comparisons. The names are sorted to be compared with a fixed list, and a missing folder
    // gives an empty one.
    QStringList staged() const
    {
        QStringList names = QDir(staging()).entryList(QDir::Files | QDir::Hidden);
        std::sort(names.begin(), names.end());
        return names;
    }

    QTemporaryDir root;
    QString library;
    qint64 uploadLimit = 8 * 1024 * 1024;
    std::vector<QStringList> uploaded;
    // Declared after root and uploaded, so it is destroyed before them: the server is gone before
    // the list its callback writes to and the folder it serves.
    std::unique_ptr<HttpFileServer> server;
    HttpFileServer::Running running;
};

TEST_F(FileServerTest, EachRunHasItsOwnTokenInItsAddress)
{
    EXPECT_EQ(running.token.size(), 32);
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(running.token).hasMatch());
    // Without a host there is no full address to compare, so only the token is checked then.
    if (!running.host.isEmpty()) {
        EXPECT_EQ(running.url.path(), "/" + running.token + "/");
        EXPECT_EQ(running.url.port(), running.port);
    }
    // Copied now, because startServer overwrites running.
    const QString first = running.token;
    server->stop();
    startServer(0);
    EXPECT_NE(running.token, first);
}

TEST_F(FileServerTest, AnswersTheTableOfRequests)
{
    const QByteArray song = pattern(100);
    // One request and what its answer must hold. A body, contentType or contentRange left as {} is
    // null and is not compared, so a row names only what matters to it.
    struct Case {
        const char* label;
        QByteArray request;
        int status;
        QByteArray body;  // compared when not null
        QByteArray contentType = {};
        QByteArray contentRange = {};
    };
    const QByteArray token = running.token.toUtf8();
    const QByteArray bareNotFound = "";
    // A library's song by its whole path, as a nearby device names it (without the leading "/").
    const QString whole = QUrl::fromLocalFile(library).path(QUrl::FullyEncoded).mid(1);
    // The folder that holds the library, in the same whole-path form. It leads to a file that
    // exists but must not be served.
    const QString outsideWhole = QUrl::fromLocalFile(root.path()).path(QUrl::FullyEncoded).mid(1);
    // Ranges are worked out on the 100 bytes of song.mp3, whose last byte is 99. "10-1000000" is
    // cut to 10-99, "-10" gives 90-99 and "-500" the whole file as 0-99. "100-" starts past the
    // end and gets 416. A list of ranges gets the whole file as a 206, while the unit "Bytes" with
    // a capital is ignored and gives a plain 200. Paths refused for their form answer "Not Found";
    // well-formed paths that lead to no file that may be served answer "File not found".
    const std::vector<Case> cases{
        {"no token", "GET / HTTP/1.1\r\n\r\n", 404, bareNotFound},
        {"no token for a file", "GET /files/song.mp3 HTTP/1.1\r\n\r\n", 404, bareNotFound},
        {"wrong token", "GET /" + QByteArray(32, 'a') + "/ HTTP/1.1\r\n\r\n", 404, bareNotFound},
        {"token as a prefix only", "GET /" + token + "x/ HTTP/1.1\r\n\r\n", 404, bareNotFound},
        {"token in another segment", "GET /files/" + token + "/song.mp3 HTTP/1.1\r\n\r\n", 404, bareNotFound},
        {"wrong token posting", "POST /x/upload HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", 404, bareNotFound},
        {"upload page", get("/"), 200, {}, "text/html; charset=utf-8"},
        {"upload page without slash", get(""), 200, {}, "text/html; charset=utf-8"},
        {"lost page", get("/index.html"), 200, {}, "text/html; charset=utf-8"},
        {"lost page with a query", get("/?x=1"), 200, {}, "text/html; charset=utf-8"},
        {"post to the page", "POST /" + token + "/ HTTP/1.1\r\n\r\n", 405, "Method Not Allowed"},
        {"lower-case get", "get /" + token + "/ HTTP/1.1\r\n\r\n", 405, "Method Not Allowed"},
        {"head", "HEAD /" + token + "/ HTTP/1.1\r\n\r\n", 405, "Method Not Allowed"},
        {"no protocol version", "GET /" + token + "/files/song.mp3\r\n\r\n", 200, song, "audio/mpeg"},
        {"bad request line", "GARBAGE\r\n\r\n", 400, "Bad Request"},
        {"head not UTF-8", "GET /\xff\xfe HTTP/1.1\r\n\r\n", 400, "Bad Request"},
        {"whole file", get("/files/song.mp3"), 200, song, "audio/mpeg"},
        {"encoded name", get("/files/My%20Song.flac"), 200, pattern(300), "audio/flac"},
        {"below Documents", get("/x/Documents/My%20Song.flac"), 200, pattern(300), "audio/flac"},
        {"in a subfolder", get("/files/Artist/Album/big.m4a", "Range: bytes=5-9\r\n"), 206, pattern(3 * 1024 * 1024 + 17).mid(5, 5),
         "audio/mp4", "bytes 5-9/3145745"},
        {"other extension", get("/files/notes.xyz"), 200, "notes", "application/octet-stream"},
        {"link inside the folder", get("/files/inside-link.mp3"), 200, song, "audio/mpeg"},
        {"first byte", get("/files/song.mp3", "Range: bytes=0-0\r\n"), 206, song.left(1), "audio/mpeg", "bytes 0-0/100"},
        {"open range", get("/files/song.mp3", "Range: bytes=0-\r\n"), 206, song, "audio/mpeg", "bytes 0-99/100"},
        {"range past the end", get("/files/song.mp3", "Range: bytes=10-1000000\r\n"), 206, song.mid(10), "audio/mpeg", "bytes 10-99/100"},
        {"final bytes", get("/files/song.mp3", "Range: bytes=-10\r\n"), 206, song.mid(90), "audio/mpeg", "bytes 90-99/100"},
        {"more final bytes than the file", get("/files/song.mp3", "Range: bytes=-500\r\n"), 206, song, "audio/mpeg", "bytes 0-99/100"},
        {"list of ranges", get("/files/song.mp3", "Range: bytes=0-9,20-29\r\n"), 206, song, "audio/mpeg", "bytes 0-99/100"},
        {"not a bytes range", get("/files/song.mp3", "Range: Bytes=0-0\r\n"), 200, song, "audio/mpeg"},
        {"start at the size", get("/files/song.mp3", "Range: bytes=100-\r\n"), 416, "Range out of bounds"},
        {"last before first", get("/files/song.mp3", "Range: bytes=50-10\r\n"), 416, "Range out of bounds"},
        {"no final bytes", get("/files/song.mp3", "Range: bytes=-0\r\n"), 416, "Range out of bounds"},
        {"empty range", get("/files/song.mp3", "Range: bytes=\r\n"), 416, "Invalid range"},
        {"dash only", get("/files/song.mp3", "Range: bytes=-\r\n"), 416, "Invalid range"},
        {"not a number", get("/files/song.mp3", "Range: bytes=x-5\r\n"), 416, "Invalid range"},
        {"empty file whole", get("/files/empty.mp3"), 200, "", "audio/mpeg"},
        {"empty file range", get("/files/empty.mp3", "Range: bytes=0-\r\n"), 416, "Range out of bounds"},
        {"empty file final bytes", get("/files/empty.mp3", "Range: bytes=-5\r\n"), 416, "Range out of bounds"},
        {"missing file", get("/files/none.mp3"), 404, "File not found"},
        {"a folder", get("/files/Artist"), 404, "File not found"},
        {"the library folder", get("/files/"), 404, "File not found"},
        {"dot dot", get("/files/%2E%2E/outside.mp3"), 404, "Not Found"},
        {"plain dot dot", get("/files/../outside.mp3"), 404, "Not Found"},
        {"encoded slash dot dot", get("/files/Artist%2F..%2F..%2Foutside.mp3"), 404, "Not Found"},
        {"dots in a name", get("/files/a..b.mp3"), 404, "Not Found"},
        {"absolute path", get("/files/%2Fetc%2Fpasswd"), 404, "Not Found"},
        {"double slash", get("/files//etc/passwd"), 404, "Not Found"},
        {"NUL", get("/files/song.mp3%00.txt"), 404, "Not Found"},
        {"bad UTF-8", get("/files/%FF.mp3"), 404, "Not Found"},
        {"link leaving the folder", get("/files/escape.mp3"), 404, "File not found"},
        {"whole path inside the library", get("/files/" + whole + "/My%20Song.flac"), 200, pattern(300), "audio/flac"},
        {"whole path outside the library", get("/files/" + outsideWhole + "/outside.mp3"), 404, "File not found"},
        {"whole path through a link out", get("/files/" + whole + "/escape.mp3"), 404, "File not found"},
    };
    for (const Case& c : cases) {
        const Response response = exchange(running.port, c.request);
        // The request is cut to 160 bytes in the message, enough to recognise the row.
        EXPECT_EQ(response.status, c.status) << c.label << " " << c.request.left(160).toStdString();
        EXPECT_TRUE(response.complete) << c.label;
        if (!c.body.isNull()) {
            EXPECT_EQ(response.body, c.body) << c.label;
        }
        if (!c.contentType.isNull()) {
            EXPECT_EQ(response.headers.value("content-type"), c.contentType) << c.label;
        }
        if (!c.contentRange.isNull()) {
            EXPECT_EQ(response.headers.value("content-range"), c.contentRange) << c.label;
        }
        if (c.status == 200 || c.status == 206) {
            EXPECT_EQ(response.headers.value("connection"), "close") << c.label;
            // Only file answers offer ranges here; the HTML pages are not held to that header.
            if (c.contentType.startsWith("audio") || c.contentType.startsWith("application")) {
                EXPECT_EQ(response.headers.value("accept-ranges"), "bytes") << c.label;
            }
        }
        // A request without the right token learns nothing from its 404, not even a content type;
        // the 404s with a text come only after the token has matched.
        if (c.body == bareNotFound && c.status == 404) {
            EXPECT_FALSE(response.headers.contains("content-type")) << c.label;
        }
    }
}

TEST_F(FileServerTest, ThePagesLeadBelowTheToken)
{
    const Response page = exchange(running.port, get("/"));
    // The form must post below the token, since an upload to any other path is answered with 404.
    EXPECT_TRUE(page.body.contains("action=\"/" + running.token.toUtf8() + "/upload\""));
    EXPECT_TRUE(page.body.contains("Tolva Web Uploader"));
    // An unknown path below a valid token gets a page with a way back instead of an error.
    const Response lost = exchange(running.port, get("/elsewhere"));
    EXPECT_TRUE(lost.body.contains("You look lost."));
    EXPECT_TRUE(lost.body.contains("href=\"/" + running.token.toUtf8() + "/\""));
}

TEST_F(FileServerTest, ALargeFileArrivesWholeAndInRanges)
{
    const QByteArray big = pattern(3 * 1024 * 1024 + 17);
    EXPECT_EQ(exchange(running.port, get("/files/Artist/Album/big.m4a")).body, big);
    // Starts 6 bytes before the 1 MiB mark (1048576) and runs to the end, so 3145745 - 1048570 =
    // 2097175 bytes must come back.
    const Response tail = exchange(running.port, get("/files/Artist/Album/big.m4a", "Range: bytes=1048570-\r\n"));
    EXPECT_EQ(tail.status, 206);
    EXPECT_EQ(tail.body, big.mid(1048570));
}

TEST_F(FileServerTest, ServesConcurrentRequests)
{
    const QByteArray big = pattern(3 * 1024 * 1024 + 17);
    std::vector<std::future<Response>> answers;
    std::vector<qint64> starts;
    for (int i = 0; i < 8; ++i) {
        // The starts run from 0 to 2100000, all inside the file, and differ so that an answer
        // given to the wrong client would not match.
        const qint64 start = i * 300000;
        starts.push_back(start);
        // Each request has its own thread. They read the fixture's port and token without a lock,
        // which holds because nothing restarts the server while they run.
        answers.push_back(std::async(std::launch::async, [this, start] {
            return exchange(running.port, get("/files/Artist/Album/big.m4a", "Range: bytes=" + QByteArray::number(start) + "-\r\n"));
        }));
    }
    // A slow client in the middle does not hold the others up.
    QTcpSocket idle;
    idle.connectToHost(QHostAddress::LocalHost, running.port);
    ASSERT_TRUE(idle.waitForConnected(5000));
    // The request line is left unfinished and the socket stays open, so the server keeps waiting
    // for the rest of it.
    idle.write("GET /");
    idle.waitForBytesWritten(1000);
    for (size_t i = 0; i < answers.size(); ++i) {
        // get() blocks this thread and its event loop, so the server has to answer without help
        // from the test's thread.
        const Response response = answers[i].get();
        EXPECT_EQ(response.status, 206);
        EXPECT_EQ(response.body, big.mid(starts[i])) << i;
    }
}

// A download that cannot end whole (the client goes mid-file, or the file shrinks under it) ends its
// connection short of the announced length, and the server goes on serving: a client gone mid-file
// must not take the process down with it.
TEST_F(FileServerTest, ADownloadCutMidFileEndsItsConnectionAndTheServerServesOn)
{
    // Far more than the small client buffers below can take, so the send is still under way when
    // it is cut.
    const qint64 size = 24 * 1024 * 1024;
    const QString path = library + "/huge.flac";
    writeFile(path, pattern(size));
    enum class Cut { clientGoes, fileShrinks };
    // The order matters: shrinking changes the file for good, and the case of the leaving client
    // needs it at full size.
    for (const Cut cut : {Cut::clientGoes, Cut::fileShrinks}) {
        const char* label = cut == Cut::clientGoes ? "the client goes" : "the file shrinks";
        QTcpSocket client;
        // Read slowly, so the server waits for room with most of the file still to send.
        client.setReadBufferSize(64 * 1024);
        client.connectToHost(QHostAddress::LocalHost, running.port);
        ASSERT_TRUE(client.waitForConnected(5000)) << label;
        // Set once connected, since Qt applies the option to an existing socket. A small system
        // buffer keeps more of the file waiting on the server's side.
        client.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 16 * 1024);
        client.write(get("/files/huge.flac"));
        // 64 KiB is the whole read buffer, so from here on the client takes nothing more until it
        // reads.
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return client.bytesAvailable() >= 64 * 1024; })) << label;
        if (cut == Cut::clientGoes) {
            // abort() drops the connection at once, without waiting for pending data.
            client.abort();
        } else {
            // Leaves 1 MiB of the 24 MiB that the answer was begun with, so the rest can no longer
            // be read.
            ASSERT_TRUE(QFile::resize(path, 1024 * 1024)) << label;
            QByteArray received;
            ASSERT_TRUE(TestSupport::processEventsUntil([&] {
                // Reading on each pass makes room for more data; without it the connection would
                // stall and never reach its end.
                received += client.readAll();
                return client.state() == QAbstractSocket::UnconnectedState;
            })) << label << ": the connection ends";
            // Takes what arrived together with the close, after the last read in the loop.
            received += client.readAll();
            EXPECT_LT(received.size(), size) << label;
        }
        // A new connection for another file shows that the server outlived the cut.
        const Response next = exchange(running.port, get("/files/song.mp3"));
        EXPECT_EQ(next.status, 200) << label;
        EXPECT_EQ(next.body, pattern(100)) << label;
    }
}

TEST_F(FileServerTest, AnOverlongHeadIsRefused)
{
    // The limit on the head lies between the two sizes tried here: 70 KiB of filler is refused and
    // 60 KiB is accepted.
    const QByteArray request = get("/", "X-Filler: " + QByteArray(70 * 1024, 'f') + "\r\n");
    const Response response = exchange(running.port, request, 8);
    EXPECT_EQ(response.status, 431);
    const QByteArray fits = get("/", "X-Filler: " + QByteArray(60 * 1024, 'f') + "\r\n");
    EXPECT_EQ(exchange(running.port, fits, 8).status, 200);
}

// Puts a plain field without a file name before the files, so the server must pass over a part
// that is not a file. Names go between the quotes as they are, so one that holds a quote would
// break the header.
QByteArray multipartBody(const std::vector<std::pair<QByteArray, QByteArray>>& files)
{
    QByteArray body = "--B0und\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nplain field\r\n";
    for (const auto& [name, content] : files)
        body += "--B0und\r\nContent-Disposition: form-data; name=\"files\"; filename=\"" + name +
                "\"\r\nContent-Type: audio/mpeg\r\n\r\n" + content + "\r\n";
    return body + "--B0und--\r\n";
}

// Announces the true length of the body. An empty contentType leaves the header out, which one of
// the refusal cases relies on.
QByteArray uploadRequest(const QString& token, const QByteArray& body, const QByteArray& contentType = "multipart/form-data; boundary=B0und")
{
    QByteArray head = "POST /" + token.toUtf8() + "/upload HTTP/1.1\r\nHost: x\r\n";
    if (!contentType.isEmpty())
        head += "Content-Type: " + contentType + "\r\n";
    return head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// A file that cannot be opened gives an empty result, so this alone cannot tell a missing file
// from an empty one.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(FileServerTest, UploadsLandInStagingUnderSafeUniqueNames)
{
    // Takes the name before the upload, so the first song.mp3 sent must become "song 2.mp3" and
    // the second "song 3.mp3".
    writeFile(staging() + "/song.mp3", "already waiting");
    const QByteArray big = pattern(2 * 1024 * 1024 + 3);
    // Folders in a name are joined into it: "Album/Disc 1/01 Song.flac" is stored as "Album - Disc
    // 1 - 01 Song.flac". In "../../evil.mp3" the leading dots are replaced as well, which gives
    // "__ - .. - evil.mp3", a plain visible name in the staging folder.
    const std::vector<std::pair<QByteArray, QByteArray>> files{
        {"Album/Disc 1/01 Song.flac", "flac bytes"},
        {"<img src=x onerror=alert(1)>.mp3", "script bytes"},
        {"../../evil.mp3", "evil bytes"},
        {"song.mp3", big},
        {"song.mp3", "second song"},
        {"", "no name"},
    };
    const Response response = exchange(running.port, uploadRequest(running.token, multipartBody(files)), 64);
    ASSERT_EQ(response.status, 200);
    EXPECT_TRUE(response.body.contains("Files uploaded:"));
    // The page shows the name as the browser sent it, not the stored one, so it has to be escaped
    // for HTML.
    EXPECT_TRUE(response.body.contains("<li>Album/Disc 1/01 Song.flac</li>"));
    EXPECT_TRUE(response.body.contains("&lt;img src=x onerror=alert(1)&gt;.mp3"));
    EXPECT_FALSE(response.body.contains("<img"));

    // The order is by character, so "song 2.mp3" comes before "song.mp3": a space sorts before a
    // dot. Hidden leftovers of the upload would fail this comparison too.
    EXPECT_EQ(staged(), (QStringList{"<img src=x onerror=alert(1)>.mp3", "Album - Disc 1 - 01 Song.flac", "__ - .. - evil.mp3",
                                     "song 2.mp3", "song 3.mp3", "song.mp3"}));
    // The waiting file must keep its bytes; a clash of names never overwrites.
    EXPECT_EQ(contents(staging() + "/song.mp3"), "already waiting");
    EXPECT_EQ(contents(staging() + "/song 2.mp3"), big);
    EXPECT_EQ(contents(staging() + "/song 3.mp3"), "second song");
    EXPECT_EQ(contents(staging() + "/__ - .. - evil.mp3"), "evil bytes");
    // This is where "../../evil.mp3" would land if it were followed from the staging folder.
    EXPECT_FALSE(QFile::exists(root.path() + "/evil.mp3"));

    // The callback's entry may come after the HTTP answer, so the test waits for it before it
    // reads the list.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !uploaded.empty(); }));
    ASSERT_EQ(uploaded.size(), 1u);
    // Six parts were sent and five are reported: the one with the content "no name" is not stored.
    // The paths keep the order of the parts, so index 3 is the first song.mp3.
    EXPECT_EQ(uploaded[0].size(), 5);
    EXPECT_EQ(uploaded[0][3], staging() + "/song 2.mp3");
}

TEST_F(FileServerTest, RefusedUploadsLeaveNothing)
{
    const QByteArray body = multipartBody({{"a.mp3", "aaa"}});
    // What a refused or fruitless upload must answer. The text only has to occur somewhere in the
    // body, since some answers are whole pages.
    struct Case {
        const char* label;
        QByteArray request;
        int status;
        QByteArray text;
    };
    // The case over the limit announces 8388609 bytes, one more than allowed, but sends only the
    // short body, so the refusal has to come from the header without waiting for the rest. An
    // upload without a usable file is no error: it gets 200 and a page that says so.
    std::vector<Case> cases{
        {"no content type", uploadRequest(running.token, body, {}), 400, "Invalid upload request"},
        {"no boundary", uploadRequest(running.token, body, "multipart/form-data"), 400, "Invalid upload request"},
        {"over the limit",
         "POST /" + running.token.toUtf8() + "/upload HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=B0und\r\nContent-Length: " +
             QByteArray::number(uploadLimit + 1) + "\r\n\r\n" + body,
         413, "Upload too large"},
        {"no file parts", uploadRequest(running.token, multipartBody({{"", "x"}, {"zero.mp3", ""}})), 200, "No files received."},
        {"wrong token", uploadRequest("nottoken", body), 404, ""},
    };
    // A length that is not plainly a decimal number, even one whose start is the body's true length.
    const QByteArray length = QByteArray::number(body.size());
    // The NUL case passes its size of 5 because a plain literal would end at the NUL. The twenty
    // nines do not fit in 64 bits, so they must be refused and not wrapped into some smaller
    // length.
    for (const QByteArray& written : {length + QByteArray("\0junk", 5), length + "\r", "+" + length, "0x" + length,
                                      QByteArray("99999999999999999999"), length + ",1"}) {
        const QByteArray request = "POST /" + running.token.toUtf8() +
                                   "/upload HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=B0und\r\nContent-Length: " +
                                   written + "\r\n\r\n" + body;
        cases.push_back({"malformed length", request, 400, ""});
    }
    for (const Case& c : cases) {
        const Response response = exchange(running.port, c.request);
        EXPECT_EQ(response.status, c.status) << c.label << " " << c.request.left(160).toStdString();
        EXPECT_TRUE(response.body.contains(c.text)) << c.label;
        // Checked after each case, so a leftover is blamed on the request that made it.
        EXPECT_TRUE(staged().isEmpty()) << c.label;
    }
    // Gives a late callback time to arrive; without the wait the list could be empty only because
    // nothing had been delivered yet.
    TestSupport::processEventsFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(uploaded.empty());
}

TEST_F(FileServerTest, AnUploadCutShortLeavesNothing)
{
    // The first file is small and whole, and the second is large enough to hold the cut.
    const QByteArray body = multipartBody({{"whole.mp3", "whole"}, {"cut.mp3", pattern(1024 * 1024)}});
    const QByteArray request = uploadRequest(running.token, body);
    {
        // The inner block is what cuts the upload: the socket is destroyed at its end, which
        // closes the connection with the request unfinished.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, running.port);
        ASSERT_TRUE(socket.waitForConnected(5000));
        // The missing 1000 bytes hold the closing boundary and the end of cut.mp3.
        socket.write(request.left(request.size() - 1000));
        ASSERT_TRUE(socket.waitForBytesWritten(5000));
        // The first file is complete by now.
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return staged().contains("whole.mp3"); }));
    }
    // The finished whole.mp3 must go as well: an upload counts as a whole or not at all.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return staged().isEmpty(); }));
    TestSupport::processEventsFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(uploaded.empty());
}

TEST_F(FileServerTest, ATakenPortGivesWayToOneTheSystemChooses)
{
    // Keeps listening until the test ends, so the port stays taken while the server looks for one.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::AnyIPv4, 0));
    // Ends the server from SetUp first, so that the one started next is the only one in the test.
    server.reset();
    startServer(taken.serverPort());
    EXPECT_NE(running.port, taken.serverPort());
    EXPECT_EQ(exchange(running.port, get("/files/song.mp3")).status, 200);
}

TEST_F(FileServerTest, AStoppedServerAnswersNothing)
{
    // The port of the run that is about to end, used to ask whether anything still answers there.
    const quint16 port = running.port;
    server->stop();
    EXPECT_FALSE(server->isRunning());
    // isRunning() is false at once, but the port is given time to fall silent.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return exchange(port, get("/")).status == 0; }));
}

} // namespace
