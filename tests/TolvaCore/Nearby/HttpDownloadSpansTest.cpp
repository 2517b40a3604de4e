#include "TolvaCore/Nearby/Files/HttpDownloads.h"

#include "FileFakes.h"

#include "Support/EventLoop.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Tolva::Multipeer;

namespace {

// How the server answers a request for a span of the file.
enum class SpanAnswer {
    honest,      // 206 with exactly that span
    whole,       // 200 with the whole file, the range ignored
    shifted,     // 206 naming and sending the span one byte later
    otherSize,   // 206 with that span of a body of another size
    cutShort,    // 206 announcing the span, then a part of it and the close
    noRanges,    // never says it takes ranges
};

// Serves one file at any path, taking byte ranges as `spanAnswer` says, and keeps every request's range.
// The first answers wait until `holdUntil` requests have come.
class SpanServer {
public:
    SpanServer(QByteArray body, SpanAnswer spanAnswer, qsizetype holdUntil = 1)
        : body_(std::move(body)), answer_(spanAnswer), holdUntil_(holdUntil)
    {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                auto head = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
                    *head += socket->readAll();
                    if (!head->contains("\r\n\r\n") || head->isEmpty())
                        return;
                    held_.push_back({socket, rangeOf(*head)});
                    head->clear();
                    if (ranges_.size() < holdUntil_)
                        return;
                    for (const auto& [held, range] : std::exchange(held_, {})) {
                        if (held)
                            answer(*held, range);
                    }
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        server_.listen(QHostAddress::LocalHost);
    }

    QUrl url(const QString& name) const { return QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(server_.serverPort()).arg(name)); }
    // "" for a request without a range.
    const QList<QByteArray>& ranges() const { return ranges_; }

private:
    QByteArray rangeOf(const QByteArray& head)
    {
        for (const QByteArray& line : head.split('\n')) {
            if (line.toLower().startsWith("range:")) {
                ranges_.push_back(line.mid(6).trimmed());
                return ranges_.back();
            }
        }
        ranges_.push_back({});
        return {};
    }

    void answer(QTcpSocket& socket, const QByteArray& range)
    {
        const qsizetype size = body_.size();
        const QByteArray acceptsRanges = answer_ == SpanAnswer::noRanges ? QByteArray() : QByteArray("Accept-Ranges: bytes\r\n");
        if (range.isEmpty() || answer_ == SpanAnswer::whole) {
            socket.write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(size) + "\r\n" + acceptsRanges + "\r\n" + body_);
            socket.disconnectFromHost();
            return;
        }
        const QList<QByteArray> bounds = range.mid(6).split('-'); // "bytes=first-last"
        qsizetype first = bounds.value(0).toLongLong();
        qsizetype last = bounds.value(1).toLongLong();
        qsizetype total = size;
        if (answer_ == SpanAnswer::shifted) {
            first = std::min(first + 1, size - 1);
            last = std::min(last + 1, size - 1);
        }
        if (answer_ == SpanAnswer::otherSize)
            total = size + 1;
        QByteArray span = body_.mid(first, last - first + 1);
        const qsizetype announced = span.size();
        if (answer_ == SpanAnswer::cutShort)
            span.truncate(span.size() / 2);
        socket.write("HTTP/1.1 206 Partial Content\r\nContent-Length: " + QByteArray::number(announced) + "\r\nContent-Range: bytes " +
                     QByteArray::number(first) + '-' + QByteArray::number(last) + '/' + QByteArray::number(total) + "\r\n" +
                     acceptsRanges + "\r\n" + span);
        socket.disconnectFromHost();
    }

    QByteArray body_;
    SpanAnswer answer_;
    qsizetype holdUntil_;
    QList<QByteArray> ranges_;
    std::vector<std::pair<QPointer<QTcpSocket>, QByteArray>> held_;
    QTcpServer server_;
};

constexpr quint64 splitFrom = 256 * 1024;

std::vector<HttpDownloads::Outcome> downloadAll(const SpanServer& server, const QString& staging, const QStringList& names)
{
    std::vector<std::optional<HttpDownloads::Outcome>> outcomes(static_cast<size_t>(names.size()));
    {
        HttpDownloads downloads(4, std::chrono::seconds(30), maximumReceivedFileSize, splitFrom);
        for (qsizetype i = 0; i < names.size(); ++i)
            downloads.download(server.url(names[i]), staging, names[i],
                               [&outcomes, i](const HttpDownloads::Outcome& o) { outcomes[static_cast<size_t>(i)] = o; });
        EXPECT_TRUE(TestSupport::processEventsUntil([&] { return std::ranges::all_of(outcomes, [](const auto& o) { return o.has_value(); }); }));
    }
    std::vector<HttpDownloads::Outcome> told;
    for (const auto& outcome : outcomes)
        told.push_back(outcome.value_or(HttpDownloads::Outcome{}));
    return told;
}

// A large file alone comes over four connections at once: the first answer gives its first quarter and
// three ranges ask for the rest, the pieces landing where they belong.
TEST(HttpDownloadSpansTest, ALargeFileAloneComesInFourSpansPutTogetherWhole)
{
    const QByteArray song = NearbyTest::patternBytes(1024 * 1024 + 3, 7); // a size four does not divide
    SpanServer server(song, SpanAnswer::honest);
    QTemporaryDir dir;
    const QString staging = dir.path() + QStringLiteral("/staging");
    const std::vector<HttpDownloads::Outcome> outcomes = downloadAll(server, staging, {QStringLiteral("song.flac")});
    ASSERT_EQ(outcomes.front().kind, HttpDownloads::Outcome::Kind::stored);
    EXPECT_EQ(NearbyTest::readBytes(outcomes.front().path), song);
    EXPECT_EQ(NearbyTest::filesIn(staging).size(), 1) << "no partial file stays";
    const qsizetype size = song.size();
    QList<QByteArray> expected{QByteArray()};
    for (int part = 1; part < 4; ++part)
        expected.push_back("bytes=" + QByteArray::number(size * part / 4) + '-' + QByteArray::number(size * (part + 1) / 4 - 1));
    QList<QByteArray> asked = server.ranges();
    std::ranges::sort(asked);
    std::ranges::sort(expected);
    EXPECT_EQ(asked, expected);
}

// A span the server does not give exactly as asked fails the whole file, and nothing of it stays;
// a server that does not take ranges sends the file whole on one connection.
TEST(HttpDownloadSpansTest, ASpanNotGivenExactlyFailsTheFileAndLeavesNothing)
{
    using Kind = HttpDownloads::Outcome::Kind;
    struct Case {
        const char* label;
        SpanAnswer answer;
        Kind kind;
        qsizetype requests; // exactly, for a file kept; a failed one may stop some before they go
    };
    const QByteArray song = NearbyTest::patternBytes(600000, 3);
    for (const Case& c : {Case{"the range ignored", SpanAnswer::whole, Kind::failed, 4},
                          Case{"another span sent", SpanAnswer::shifted, Kind::failed, 4},
                          Case{"a span of a body of another size", SpanAnswer::otherSize, Kind::failed, 4},
                          Case{"a span cut short", SpanAnswer::cutShort, Kind::failed, 4},
                          Case{"no ranges taken", SpanAnswer::noRanges, Kind::stored, 1}}) {
        SpanServer server(song, c.answer);
        QTemporaryDir dir;
        const QString staging = dir.path() + QStringLiteral("/staging");
        const std::vector<HttpDownloads::Outcome> outcomes = downloadAll(server, staging, {QStringLiteral("song.flac")});
        EXPECT_EQ(outcomes.front().kind, c.kind) << c.label;
        if (c.kind == Kind::stored) {
            EXPECT_EQ(server.ranges().size(), c.requests) << c.label;
            EXPECT_EQ(NearbyTest::readBytes(outcomes.front().path), song) << c.label;
            EXPECT_EQ(NearbyTest::filesIn(staging).size(), 1) << c.label;
        } else {
            EXPECT_GE(server.ranges().size(), 2) << c.label << ": the file was asked for in spans";
            EXPECT_TRUE(NearbyTest::filesIn(staging).isEmpty()) << c.label << ": " << NearbyTest::filesIn(staging).join(u' ').toStdString();
        }
    }
}

// Files asked for together share the host's connections one file each; none is split.
TEST(HttpDownloadSpansTest, FilesAskedForTogetherAreNotSplit)
{
    const QByteArray song = NearbyTest::patternBytes(600000, 5);
    SpanServer server(song, SpanAnswer::honest, 3);
    QTemporaryDir dir;
    const QString staging = dir.path() + QStringLiteral("/staging");
    const QStringList names{QStringLiteral("a.flac"), QStringLiteral("b.flac"), QStringLiteral("c.flac")};
    const std::vector<HttpDownloads::Outcome> outcomes = downloadAll(server, staging, names);
    for (const HttpDownloads::Outcome& outcome : outcomes) {
        ASSERT_EQ(outcome.kind, HttpDownloads::Outcome::Kind::stored);
        EXPECT_EQ(NearbyTest::readBytes(outcome.path), song);
    }
    EXPECT_EQ(server.ranges(), QList<QByteArray>(names.size(), QByteArray()));
}

} // namespace
