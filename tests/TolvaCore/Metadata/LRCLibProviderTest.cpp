// Lyrics lookups: timed lines, then plain text; bad replies give no answer; a search keeps what it is handed.
#include "Support/EventLoop.h"
#include "TagBridge/TagLibWrapper.h"
#include "TolvaCore/Metadata/LRCLibProvider.h"
#include "TolvaCore/Metadata/LyricsFetcher.h"
#include "TolvaCore/Metadata/MetadataWriter.h"
#include "TolvaModel/Entities/Song.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Tolva;

namespace {

// A one-thread HTTP server on 127.0.0.1 that answers each request with what the test sets. It stops
// itself when destroyed.
class LoopbackServer {
public:
    // The bytes are sent exactly as given, so a test can also send something that is not HTTP. The
    // delay is waited out after the request was read and before anything is sent.
    struct Answer {
        std::string raw;
        int delayMs = 0;
    };

    // Binds to port 0, as the zeroed address leaves it, so the system picks a free port and tests
    // running side by side do not collide. getsockname() then reads the chosen port back for
    // url(). The thread starts last, when the socket already listens and the port is known.
    explicit LoopbackServer(std::function<Answer(const std::string& requestLine)> answer) : answer_(std::move(answer))
    {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        ::listen(socket_, 8);
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackServer()
    {
        // The order matters: the flag ends serve(), the join waits for it, and only then is the
        // socket closed. Closing it earlier would leave the thread polling a descriptor that is
        // gone or reused.
        stopping_ = true;
        thread_.join();
        ::close(socket_);
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/api/get").arg(port_)); }
    std::vector<std::string> requests()
    {
        // Returns a copy made under the lock, since the server thread may append at the same time.
        std::lock_guard lock(mutex_);
        return requests_;
    }

    static Answer reply(int status, const std::string& body)
    {
        // Content-Length is taken from the body, so a body of {} announces 2 bytes. Connection:
        // close matches serve(), which closes the connection after one answer.
        return Answer{"HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: application/json\r\nContent-Length: "
                      + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body};
    }

private:
    void serve()
    {
        while (!stopping_) {
            // The wait is cut into 50 ms pieces so that the loop looks at stopping_ even when no
            // client comes. A blocking accept() would keep the destructor waiting in join().
            pollfd waiting{socket_, POLLIN, 0};
            if (::poll(&waiting, 1, 50) <= 0)
                continue;
            const int client = ::accept(socket_, nullptr, nullptr);
            if (client < 0)
                continue;
            std::string request;
            char buffer[4096];
            // A request can arrive in several pieces, so they are collected until the blank line
            // that ends the headers. A client that closes early or a receive error ends the loop
            // with whatever came so far.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t count = ::recv(client, buffer, sizeof buffer, 0);
                if (count <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(count));
            }
            // Without a line break find() gives npos, and substr() then takes the whole text.
            const std::string line = request.substr(0, request.find("\r\n"));
            {
                // Recorded before the answer goes out, so a test that has its reply finds the
                // request in requests(). The lock covers just the append and is not held during
                // the answer or its delay.
                std::lock_guard lock(mutex_);
                requests_.push_back(line);
            }
            const Answer answer = answer_(line);
            // Sleeps in steps of 10 ms and gives up once the server is stopping, so a 2000 ms
            // answer does not hold up the destructor. The client may have left by then;
            // MSG_NOSIGNAL makes that a failed send instead of a signal that ends the process.
            for (int waited = 0; waited < answer.delayMs && !stopping_; waited += 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ::send(client, answer.raw.data(), answer.raw.size(), MSG_NOSIGNAL);
            ::close(client);
        }
    }

    std::function<Answer(const std::string&)> answer_;
    int socket_ = -1;
    quint16 port_ = 0;
    // Written by the test's thread and read by the server's, hence atomic.
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// The limits are small so that the failing cases are quick to reach: a reply delayed by 2000 ms
// outlasts the 400 ms request timeout, and a body of 200000 characters exceeds the 65536 bytes
// allowed.
LRCLibProvider provider(const QUrl& url)
{
    LRCLibProvider::Options options;
    options.baseURL = url;
    options.connectTimeoutMs = 1000;
    options.requestTimeoutMs = 400;
    options.maximumReplyBytes = 64 * 1024;
    return LRCLibProvider(options);
}

TEST(LRCLibProvider, SyncedReplyGivesTimedLinesAndTheQueryCarriesTheSong)
{
    // In the raw string \n and \r\n are JSON escapes that become line breaks when the reply is
    // parsed. Of the five lines two are expected to remain: the ar tag has no time, [01:04.50] has
    // no text, and [1:02.5] has a single minute digit.
    LoopbackServer server([](const std::string&) {
        return LoopbackServer::reply(200, R"({"id":1,"trackName":"T","instrumental":false,"plainLyrics":"Hello",)"
                                          R"("syncedLyrics":"[ar:Someone]\n[01:02.50]Hello\r\n[01:03.500] World \n[01:04.50]\n[1:02.5]x"})");
    });
    auto lrclib = provider(server.url());
    const auto result = lrclib.fetchLyrics("Song & Dance", "", QStringLiteral(""), 212);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->type, LyricsType::timed);
    EXPECT_EQ(result->source, "LRCLib");
    EXPECT_EQ(result->plainLyrics, "Hello");
    ASSERT_EQ(result->timedLyrics->lines.size(), 2u);
    // One minute and 2.50 seconds are 62.5 seconds. The next line has three decimals, 01:03.500,
    // and gives 63.5 in the same way.
    EXPECT_DOUBLE_EQ(result->timedLyrics->lines[0].time, 62.5);
    EXPECT_EQ(result->timedLyrics->lines[0].text, "Hello");
    EXPECT_DOUBLE_EQ(result->timedLyrics->lines[1].time, 63.5);
    EXPECT_EQ(result->timedLyrics->lines[1].text, "World");

    // The ampersand of the title has to arrive as %26, or it would start another query parameter.
    // The space at the end of the expected text ends the URL in the request line, so nothing may
    // follow the duration.
    const std::string request = server.requests().at(0);
    EXPECT_NE(request.find("GET /api/get?artist_name=&track_name=Song%20%26%20Dance&duration=212 "), std::string::npos)
        << request;
}

TEST(LRCLibProvider, ErrorSlowOversizedAndMalformedRepliesGiveNoAnswer)
{
    // answered tells whether fetchLyrics() returns a result at all. An answer of type none is
    // still an answer, while a failed lookup returns nothing; type is compared only for the
    // answered cases.
    struct Case {
        const char* name;
        LoopbackServer::Answer answer;
        bool answered;
        LyricsType type;
    };
    // A 404 counts as the answer that there are no lyrics, while a 500 counts as no answer. In the
    // case named empty the one timed line has no text and the plain text is empty too, so the
    // result is none, not timed.
    const std::vector<Case> cases{
        {"not found", LoopbackServer::reply(404, "{}"), true, LyricsType::none},
        {"plain only", LoopbackServer::reply(200, R"({"plainLyrics":"words","syncedLyrics":null})"), true, LyricsType::plain},
        {"empty", LoopbackServer::reply(200, R"({"plainLyrics":"","syncedLyrics":"[00:01.00]"})"), true, LyricsType::none},
        {"server error", LoopbackServer::reply(500, "{}"), false, LyricsType::none},
        {"wrong type", LoopbackServer::reply(200, R"({"plainLyrics":7})"), false, LyricsType::none},
        {"not JSON", LoopbackServer::reply(200, "<html>"), false, LyricsType::none},
        {"array", LoopbackServer::reply(200, "[]"), false, LyricsType::none},
        {"oversized", LoopbackServer::reply(200, R"({"plainLyrics":")" + std::string(200000, 'a') + "\"}"), false,
         LyricsType::none},
        {"slow", LoopbackServer::Answer{LoopbackServer::reply(200, R"({"plainLyrics":"late"})").raw, 2000}, false,
         LyricsType::none},
        {"garbage", LoopbackServer::Answer{"not http at all\r\n\r\n"}, false, LyricsType::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own server, which stops at the end of the iteration. The lambda may
        // hold c by reference because cases outlives the server.
        LoopbackServer server([&c](const std::string&) { return c.answer; });
        auto lrclib = provider(server.url());
        const auto result = lrclib.fetchLyrics("t", "a", std::nullopt, std::nullopt);
        ASSERT_EQ(result.has_value(), c.answered);
        if (result) {
            EXPECT_EQ(result->type, c.type);
        }
    }
}

TEST(LRCLibProvider, NothingListeningGivesNoAnswer)
{
    // The URL is taken from a server that is destroyed before the lookup, so it names a port that
    // was valid a moment ago and now has no listener.
    QUrl closed;
    {
        LoopbackServer server([](const std::string&) { return LoopbackServer::reply(404, ""); });
        closed = server.url();
    }
    EXPECT_FALSE(provider(closed).fetchLyrics("t", "a", std::nullopt, std::nullopt).has_value());
}

// Plays back a fixed list of answers, one for each call, whatever song is asked for. The order of
// the list therefore has to follow the order in which the fetcher asks.
class ScriptedProvider final : public LyricsProvider {
public:
    explicit ScriptedProvider(std::vector<std::optional<LyricsResult>> answers) : answers_(std::move(answers)) {}
    QString providerName() const override { return QStringLiteral("Scripted"); }
    std::optional<LyricsResult> fetchLyrics(const QString&, const QString&, const std::optional<QString>&,
                                            std::optional<qint64>) override
    {
        // Once the list is used up it answers nothing, and calls_ no longer grows. calls_ thus
        // counts the scripted answers handed out, not further calls.
        return calls_ < answers_.size() ? answers_[calls_++] : std::nullopt;
    }
    std::size_t calls_ = 0;

private:
    std::vector<std::optional<LyricsResult>> answers_;
};

TEST(LyricsFetcher, AsksForTimedThenPlainAndFallsBackToTimedPlainText)
{
    const LyricsResult timedWithText{TimedLyrics{{TimedLyric{1.0, "x"}}}, QStringLiteral("text"), "Scripted", LyricsType::timed};
    // Marked as timed but without a single line, so it cannot serve as a timed answer; only its
    // plain text is of use.
    const LyricsResult timedEmpty{TimedLyrics{}, QStringLiteral("words"), "Scripted", LyricsType::timed};
    const LyricsResult plain{std::nullopt, QStringLiteral("plain"), "Scripted", LyricsType::plain};

    auto first = std::make_shared<ScriptedProvider>(std::vector<std::optional<LyricsResult>>{timedWithText});
    EXPECT_EQ(LyricsFetcher({first}).fetchLyrics("t", "a", std::nullopt, std::nullopt).type, LyricsType::timed);

    // In the timed round the second provider offers no lines and the third nothing. In the plain
    // round the second repeats its timed answer and the third gives real plain lyrics, which are
    // expected to win over the text "words" in the second's answer.
    auto second = std::make_shared<ScriptedProvider>(std::vector<std::optional<LyricsResult>>{timedEmpty, timedEmpty});
    auto third = std::make_shared<ScriptedProvider>(std::vector<std::optional<LyricsResult>>{std::nullopt, plain});
    const LyricsResult result = LyricsFetcher({second, third}).fetchLyrics("t", "a", std::nullopt, std::nullopt);
    EXPECT_EQ(result.type, LyricsType::plain);
    EXPECT_EQ(result.plainLyrics, "plain");
    EXPECT_EQ(second->calls_, 2u);

    // No provider has an answer of type plain here, so the text that came with the empty timed
    // answer is used and its type becomes plain.
    auto fallback = std::make_shared<ScriptedProvider>(std::vector<std::optional<LyricsResult>>{timedEmpty, timedEmpty});
    const LyricsResult fell = LyricsFetcher({fallback}).fetchLyrics("t", "a", std::nullopt, std::nullopt);
    EXPECT_EQ(fell.type, LyricsType::plain);
    EXPECT_EQ(fell.plainLyrics, "words");

    // When nobody answers, the result is of type none and names the fetcher itself as its source.
    auto nothing = std::make_shared<ScriptedProvider>(std::vector<std::optional<LyricsResult>>{});
    const LyricsResult none = LyricsFetcher({nothing}).fetchLyrics("t", "a", std::nullopt, std::nullopt);
    EXPECT_EQ(none.type, LyricsType::none);
    EXPECT_EQ(none.source, "LyricsFetcher");
}

// A search goes on through the fetcher and the writer it was handed after its caller let go of them:
// the fetcher tells its start and end, the song takes the text and its file gets it through that writer.
TEST(LyricsHelper, ASearchKeepsTheFetcherAndTheWriterItWasHanded)
{
    QTemporaryDir scratch;
    const QString path = scratch.filePath("sung.flac");
    ASSERT_TRUE(QFile::copy(QStringLiteral(TOLVA_TEST_FIXTURES) + "/silence.flac", path));
    // The copy can take over read-only permissions from the fixture, and the lyrics have to be
    // written into it.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const auto song = std::make_shared<Song>(Song::Parameters{.assetUrl = QUrl::fromLocalFile(path), .title = QStringLiteral("Sung")});
    const LyricsResult plain{std::nullopt, QStringLiteral("la la"), "Scripted", LyricsType::plain};
    // The script has nothing for the timed round and plain lyrics for the next one, so the search
    // takes both rounds.
    auto fetcher = std::make_shared<LyricsFetcher>(
        std::vector<std::shared_ptr<LyricsProvider>>{std::make_shared<ScriptedProvider>(std::vector<std::optional<LyricsResult>>{std::nullopt, plain})});
    auto writer = std::make_shared<MetadataWriter>();
    QStringList refreshed;
    writer->setCacheRefresher([&refreshed](const QString& rewritten) { refreshed.push_back(rewritten); });
    QObject receiver;
    int started = 0;
    int ended = 0;
    // Connected before the search starts, because the fetcher is moved away in the call below and
    // could not be reached afterwards.
    QObject::connect(&fetcher->events(), &LyricsEvents::searchStarted, &receiver, [&] { ++started; });
    QObject::connect(&fetcher->events(), &LyricsEvents::searchEnded, &receiver, [&] { ++ended; });
    // The outer optional tells whether the callback ran, the inner one holds its error. Success is
    // an outer value with an empty inner one.
    std::optional<std::optional<LyricsErrorCode>> answer;
    // Both pointers are moved in, so the test keeps no reference of its own and the search alone
    // has to keep the fetcher and the writer alive.
    LyricsHelper::fetchLyrics(song, std::nullopt, [&](std::optional<LyricsErrorCode> error) { answer = error; }, std::move(fetcher),
                              std::move(writer));
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return answer.has_value(); }));
    // The answer does not prove that the file was written; the queue is drained first so that the
    // tags read below are the final ones.
    MetadataWriter::fileRewriteQueue().drain();
    EXPECT_FALSE(answer->has_value());
    EXPECT_EQ(started, 1);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(song->plainLyrics(), QStringLiteral("la la"));
    EXPECT_EQ(TagLibWrapper::getMetadata(path)->value("LYRICS").toString(), "la la");
    // The refresher is told the canonical path, which differs from the path used here when the
    // temporary folder is reached through a symbolic link.
    EXPECT_EQ(refreshed, QStringList{QFileInfo(path).canonicalFilePath()});
}

} // namespace
