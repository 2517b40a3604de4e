// The file server's parsing: strict request heads and lengths, byte ranges, multipart uploads, safe names.
#include "TolvaCore/Nearby/FileServer/ByteRange.h"
#include "TolvaCore/Nearby/FileServer/HttpRequestHead.h"
#include "TolvaCore/Nearby/FileServer/MultipartReader.h"
#include "TolvaCore/Nearby/FileServer/ServerAddress.h"
#include "TolvaCore/Nearby/FileServer/ServerPages.h"
#include "TolvaCore/Nearby/FileServer/StagedUpload.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <limits>
#include <tuple>

#include <utility>
#include <vector>

using namespace Tolva::FileServer;

namespace {

// Feeds one untidy but acceptable head, without its closing blank line, and checks what the parser
// makes of it.
TEST(HttpRequestHeadTest, ParsesRequestLineAndHeaders)
{
    // Runs of spaces count as one separator, the line without a colon is passed over, and values
    // lose the blanks and tabs around them. Header names are looked up in lower case.
    const auto request = parseRequestHead("GET   /a%20b?x=1   HTTP/1.1\r\nContent-Length:  12 \r\nX-Empty:\r\nno colon\r\nHost: one\r\nhost:\ttwo");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "GET");
    EXPECT_EQ(request->target, "/a%20b?x=1");
    EXPECT_EQ(request->header("content-length"), "12");
    // The header is present with nothing after its colon, and its value is the empty string.
    EXPECT_EQ(request->header("x-empty"), "");
    // Of two headers with one name in different case, the later value wins.
    EXPECT_EQ(request->header("host"), "two");
    EXPECT_EQ(request->contentLength(), 12);
}

TEST(HttpRequestHeadTest, RefusesShortOrMalformedHeads)
{
    EXPECT_FALSE(parseRequestHead("GET"));
    EXPECT_FALSE(parseRequestHead(""));
    // These bytes are not valid UTF-8, and that alone refuses the head.
    EXPECT_FALSE(parseRequestHead("GET /\xff\xfe"));
    // A method and a target are enough; the version may be absent.
    EXPECT_TRUE(parseRequestHead("POST /upload"));
    // The result is the offset of the body: 14 characters of request line plus the 4 of the blank
    // line make 18. One line end alone, as in the next check, does not end a head.
    EXPECT_EQ(headEnd("GET / HTTP/1.1\r\n\r\nbody"), 18);
    EXPECT_FALSE(headEnd("GET / HTTP/1.1\r\n"));
}

// Only decimal digits: anything else would be read as some other length than was written.
TEST(HttpRequestHeadTest, ContentLengthIsAPositiveDecimalInteger)
{
    // Each row holds the header text, the length it gives and whether it is valid. The two results
    // part at "0", which is valid yet gives no length. The largest qint64 passes and the next
    // number up is refused instead of wrapping.
    const std::vector<std::tuple<QString, std::optional<qint64>, bool>> cases{
        {"10", 10, true},
        {"0", std::nullopt, true},
        {"9223372036854775807", std::numeric_limits<qint64>::max(), true},
        {"007", 7, true},
        {"+10", std::nullopt, false},
        {"+5", std::nullopt, false},
        {"-5", std::nullopt, false},
        {"ten", std::nullopt, false},
        {"1 0", std::nullopt, false},
        {" 5", std::nullopt, false},
        {"5 ", std::nullopt, false},
        {"0x10", std::nullopt, false},
        {"1e3", std::nullopt, false},
        {"100\r", std::nullopt, false},
        {QStringLiteral("10") + QChar(u'\0') + QStringLiteral("junk"), std::nullopt, false},
        {"9223372036854775808", std::nullopt, false},
        {"99999999999999999999", std::nullopt, false},
        {QStringLiteral("1٣"), std::nullopt, false}, // a digit of another script
        {"", std::nullopt, false},
    };
    for (const auto& [value, expected, valid] : cases) {
        HttpRequestHead head;
        // Set directly, not through parseRequestHead(), which would trim the value and hide the
        // rows with blanks around the number.
        head.headers.insert("content-length", value);
        EXPECT_EQ(head.contentLength(), expected) << value.toStdString();
        EXPECT_EQ(head.hasValidContentLength(), valid) << value.toStdString();
    }
    // A missing header is valid, unlike one that is present and empty.
    EXPECT_TRUE(HttpRequestHead().hasValidContentLength());
}

TEST(ByteRangeTest, ChoosesTheBytesOfEveryForm)
{
    using Kind = ByteRangeChoice::Kind;
    // Both first and last are inclusive offsets. They count for partial rows alone and stay 0 in
    // the others.
    struct Case {
        std::optional<QString> value;
        quint64 size;
        Kind kind;
        quint64 first = 0;
        quint64 last = 0;
    };
    // A suffix counts from the end: "-10" of 100 bytes gives 100 - 10 = 90 up to 99, and "-1000"
    // is clamped to the whole file. A last byte past the end is cut to 99, but a first byte there
    // is out of bounds. Another unit, or "Bytes" with a capital, is ignored and the whole is sent.
    // A list of ranges yields one span, here 0 to 999. 2^64 does not fit the number type and is
    // invalid, while 2^64 - 1 fits and is merely out of bounds.
    const std::vector<Case> cases{
        {std::nullopt, 100, Kind::whole},
        {"Bytes=0-1", 100, Kind::whole},
        {"items=0-1", 100, Kind::whole},
        {"bytes=0-0", 100, Kind::partial, 0, 0},
        {"bytes=0-", 100, Kind::partial, 0, 99},
        {"bytes=5", 100, Kind::partial, 5, 99},
        {"bytes=+5-+6", 100, Kind::partial, 5, 6},
        {"bytes=10-1000000", 100, Kind::partial, 10, 99},
        {"bytes=0-99,200-299", 1000, Kind::partial, 0, 999},
        {"bytes=-10", 100, Kind::partial, 90, 99},
        {"bytes=-1000", 100, Kind::partial, 0, 99},
        {"bytes=-1", 1, Kind::partial, 0, 0},
        {"bytes=-0", 100, Kind::outOfBounds},
        {"bytes=100-", 100, Kind::outOfBounds},
        {"bytes=50-10", 100, Kind::outOfBounds},
        {"bytes=0-", 0, Kind::outOfBounds},
        {"bytes=0-0", 0, Kind::outOfBounds},
        {"bytes=-5", 0, Kind::outOfBounds},
        {"bytes=", 100, Kind::invalid},
        {"bytes=-", 100, Kind::invalid},
        {"bytes=x-5", 100, Kind::invalid},
        {"bytes=-x", 100, Kind::invalid},
        {"bytes=18446744073709551616-", 100, Kind::invalid},
        {"bytes=18446744073709551615-", 100, Kind::outOfBounds},
    };
    for (const Case& c : cases) {
        const ByteRangeChoice choice = chooseByteRange(c.value, c.size);
        const std::string label = c.value.value_or("(none)").toStdString() + " of " + std::to_string(c.size);
        EXPECT_EQ(choice.kind, c.kind) << label;
        if (c.kind == Kind::partial) {
            EXPECT_EQ(choice.first, c.first) << label;
            EXPECT_EQ(choice.last, c.last) << label;
        }
    }
}

// Takes the boundary from a Content-Type value, quoted or bare. The media type itself is not
// checked here, as the "text/plain" line shows.
TEST(MultipartBoundaryTest, FindsTheBoundaryParameter)
{
    EXPECT_EQ(multipartBoundary("multipart/form-data; boundary=abc"), "abc");
    EXPECT_EQ(multipartBoundary("multipart/form-data;\tboundary=\"a b\""), "a b");
    EXPECT_EQ(multipartBoundary("text/plain; boundary=x"), "x");
    // A lone quote gives a boundary that is present but empty, which differs from the nullopt of a
    // missing parameter.
    EXPECT_EQ(multipartBoundary("multipart/form-data; boundary=\""), QByteArray());
    // The parameter name is matched in lower case only.
    EXPECT_EQ(multipartBoundary("multipart/form-data; Boundary=abc"), std::nullopt);
    EXPECT_EQ(multipartBoundary("multipart/form-data"), std::nullopt);
}

// Records what the reader reports: beginFile() opens an entry and write() appends to the newest
// one, so a write before any beginFile() would have no entry to go to.
class CollectingSink final : public MultipartSink {
public:
    bool beginFile(const QString& name) override
    {
        files.push_back({name, {}});
        return true;
    }
    bool write(QByteArrayView bytes) override
    {
        // The bytes are kept even when the call then refuses, so a test can still see which file
        // was under way.
        files.back().second += bytes.toByteArray();
        return !failOnWrite;
    }
    bool endFile() override { return true; }

    std::vector<std::pair<QString, QByteArray>> files;
    bool failOnWrite = false;
};

using Files = std::vector<std::pair<QString, QByteArray>>;

// Runs a body through a reader in slices of the given size, the last one shorter if need be: 10
// bytes by 3 go in as 3, 3, 3 and 1. The size must be above zero or the loop would not advance.
// The boundary has to match the one part() writes.
Files split(const QByteArray& body, qsizetype piece)
{
    CollectingSink sink;
    MultipartReader reader("XyZ", sink);
    for (qsizetype at = 0; at < body.size(); at += piece)
        EXPECT_TRUE(reader.feed(QByteArrayView(body).sliced(at, std::min(piece, body.size() - at))));
    EXPECT_TRUE(reader.finish());
    return sink.files;
}

// Builds one part. The line end after the content belongs to the delimiter that follows and is not
// content. No closing delimiter is added, so callers append "--XyZ--" where they want one.
QByteArray part(const QByteArray& disposition, const QByteArray& content)
{
    return "--XyZ\r\nContent-Disposition: form-data; " + disposition + "\r\nContent-Type: audio/mpeg\r\n\r\n" + content + "\r\n";
}

TEST(MultipartReaderTest, SplitsBodiesFedInPiecesOfAnySize)
{
    // Begins like a delimiter several times and then breaks off, with a stray CR and a blank line
    // between, so the reader must give back bytes it had held as a possible match.
    const QByteArray tricky = "a\r\n--XyX-not\r\r\n--Xy\r\n\r\nz-";
    struct Case {
        const char* name;
        QByteArray body;
        Files expected;
    };
    // A part without a file name, with an empty one or with no content reports no file. When a
    // head is cut off by the next delimiter, its part is lost but the following one is read. After
    // the closing delimiter nothing more counts, while a body that lacks it still yields its last
    // file.
    const std::vector<Case> cases{
        {"two files and a field",
         "preamble " + part("name=\"files\"; filename=\"one.mp3\"", "first") + part("name=\"title\"", "plain") +
             part("name=\"files\"; filename=\"Album/two.mp3\"", "second\r\nline") + "--XyZ--\r\nepilogue",
         {{"one.mp3", "first"}, {"Album/two.mp3", "second\r\nline"}}},
        {"content that looks like delimiters", part("filename=\"t.mp3\"", tricky) + "--XyZ--", {{"t.mp3", tricky}}},
        {"empty file name and empty content skipped",
         part("filename=\"\"", "x") + part("filename=\"zero.mp3\"", "") + part("filename=\"k.mp3\"", "k") + "--XyZ--",
         {{"k.mp3", "k"}}},
        {"no closing delimiter", part("filename=\"open.mp3\"", "tail"), {{"open.mp3", "tail"}}},
        {"no head end skips the part", "--XyZ\r\nContent-Disposition: form-data; filename=\"h.mp3\"\r\n" + part("filename=\"b.mp3\"", "b"),
         {{"b.mp3", "b"}}},
        {"head that is not UTF-8", part("filename=\"\xff.mp3\"", "bad") + part("filename=\"ok.mp3\"", "ok"), {{"ok.mp3", "ok"}}},
        {"unclosed file name quote", "--XyZ\r\nContent-Disposition: filename=\"x\r\n\r\ndata\r\n--XyZ--", {}},
        {"closing delimiter at once", "--XyZ--" + part("filename=\"late.mp3\"", "late"), {}},
        {"no delimiter at all", "just bytes", {}},
    };
    for (const Case& c : cases) {
        // One byte at a time splits delimiters and heads at every position, and the last size
        // passes the whole body in a single call.
        for (const qsizetype piece : {qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(7), c.body.size() + 1})
            EXPECT_EQ(split(c.body, piece), c.expected) << c.name << " in pieces of " << piece;
    }
}

TEST(MultipartReaderTest, StopsWhenTheSinkRefuses)
{
    CollectingSink sink;
    sink.failOnWrite = true;
    MultipartReader reader("XyZ", sink);
    const QByteArray body = part("filename=\"a.mp3\"", QByteArray(100, 'a')) + part("filename=\"b.mp3\"", "b");
    // The refused write makes feed() return false, and finish() repeats the refusal. The second
    // file is never begun, so one entry remains.
    EXPECT_FALSE(reader.feed(body));
    EXPECT_FALSE(reader.finish());
    EXPECT_EQ(sink.files.size(), 1u);
}

TEST(MultipartReaderTest, AnOverlongPartHeadSkipsItsPart)
{
    // The filler alone is 10 bytes over the limit. The file name stands before it, so a reader
    // that took the name early would wrongly report "long.mp3".
    const QByteArray body = "--XyZ\r\nContent-Disposition: filename=\"long.mp3\"; x=\"" +
                            QByteArray(MultipartReader::maximumPartHeadSize + 10, 'x') + "\"\r\n\r\nlong\r\n" +
                            part("filename=\"short.mp3\"", "short") + "--XyZ--";
    for (const qsizetype piece : {qsizetype(1), qsizetype(4096), body.size()})
        EXPECT_EQ(split(body, piece), (Files{{"short.mp3", "short"}})) << piece;
    // A head just within the limit still names its file, however it arrives.
    const QByteArray head = "Content-Disposition: filename=\"fits.mp3\"; x=\"";
    // The filler is sized so that the head, the filler and the closing quote come to exactly
    // maximumPartHeadSize, without the delimiter line or the blank line.
    const QByteArray fits = "--XyZ\r\n" + head + QByteArray(MultipartReader::maximumPartHeadSize - head.size() - 1, 'x') +
                            "\"\r\n\r\nfits\r\n--XyZ--";
    for (const qsizetype piece : {qsizetype(1), qsizetype(4096), fits.size()})
        EXPECT_EQ(split(fits, piece), (Files{{"fits.mp3", "fits"}})) << piece;
}

TEST(StagedUploadTest, NamesBecomeOneSafeComponent)
{
    // A slash becomes " - ", a backslash "_", and a NUL is dropped. Dots at the start become
    // underscores, so "../../evil.mp3" turns into "__ - .. - evil.mp3", whose inner dots are
    // harmless in a single component. A name of just ".." becomes one underscore.
    const std::vector<std::pair<QString, QString>> cases{
        {"Album/Disc 1/01 Song.flac", "Album - Disc 1 - 01 Song.flac"},
        {"../../evil.mp3", "__ - .. - evil.mp3"},
        {"..", "_"},
        {".hidden.mp3", "_hidden.mp3"},
        {QString("a") + QChar(0) + "b.mp3", "ab.mp3"},
        {"back\\slash.mp3", "back_slash.mp3"},
    };
    for (const auto& [sent, stored] : cases)
        EXPECT_EQ(storedUploadName(sent), stored) << sent.toStdString();
    // The number goes before the extension, so the file keeps its type.
    EXPECT_EQ(storedUploadName("song.mp3", 3), "song 3.mp3");
    // The limit is 255 bytes of UTF-8, the usual one for a file name. The long stem is what gets
    // cut, since the number and extension must survive to keep names distinct.
    EXPECT_LE(storedUploadName(QString(400, u'x') + ".mp3", 12).toUtf8().size(), 255);
    EXPECT_TRUE(storedUploadName(QString(400, u'x') + ".mp3", 12).endsWith(" 12.mp3"));
}

TEST(StagedUploadTest, NothingIsReplacedAndAnUnkeptUploadLeavesNothing)
{
    QTemporaryDir dir;
    const QString staging = dir.path() + "/.tolva-received";
    ASSERT_TRUE(QDir().mkpath(staging));
    // Occupies the name that both uploads below ask for.
    QFile existing(staging + "/song.mp3");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("old");
    existing.close();
    {
        // keep() is not called in this scope, so its end must remove the two finished files as
        // well as the open one.
        StagedUpload upload(staging);
        for (const char* content : {"new one", "new two"}) {
            ASSERT_TRUE(upload.beginFile("song.mp3"));
            ASSERT_TRUE(upload.write(content));
            ASSERT_TRUE(upload.endFile());
        }
        ASSERT_EQ(upload.saved().size(), 2u);
        // Numbering starts at 2, as the file already there holds the plain name, and the second
        // upload moves on to 3.
        EXPECT_EQ(upload.saved()[0].path, staging + "/song 2.mp3");
        EXPECT_EQ(upload.saved()[1].path, staging + "/song 3.mp3");
        // Left without endFile(), as when a connection breaks in the middle of a file.
        ASSERT_TRUE(upload.beginFile("cut.mp3"));
        ASSERT_TRUE(upload.write("half"));
    }
    EXPECT_EQ(QDir(staging).entryList(QDir::Files | QDir::Hidden), QStringList{"song.mp3"});
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), "old");
}

TEST(StagedUploadTest, KeptFilesStay)
{
    QTemporaryDir dir;
    // Outlives the upload, so the paths can be checked once its destructor has run.
    std::vector<StagedUpload::Saved> kept;
    {
        StagedUpload upload(dir.path() + "/staging");
        ASSERT_TRUE(upload.beginFile("a.mp3"));
        ASSERT_TRUE(upload.write("aaa"));
        ASSERT_TRUE(upload.endFile());
        // Hands over the saved files, after which the destructor leaves them in place.
        kept = upload.keep();
    }
    ASSERT_EQ(kept.size(), 1u);
    QFile file(kept[0].path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "aaa");
    EXPECT_EQ(QDir(dir.path() + "/staging").entryList(QDir::Files | QDir::Hidden), QStringList{"a.mp3"});
}

TEST(ServerAddressTest, TakesTheDefaultRouteWithTheLowestMetric)
{
    // A route table as Linux prints it, with addresses in hexadecimal. "docker0" has a destination
    // and so is no default route, and "down0" has the lowest metric but lacks the up flag 0001.
    // That leaves "wlan0" at 600 and "eth0" at 100, and the lower one wins.
    const QByteArray table =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "docker0\t000011AC\t00000000\t0001\t0\t0\t0\t0000FFFF\t0\t0\t0\n"
        "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
        "eth0\t00000000\t0100000A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
        "down0\t00000000\t0100000A\t0002\t0\t0\t1\t00000000\t0\t0\t0\n";
    EXPECT_EQ(defaultRouteInterface(table), "eth0");
    // A table with just its heading has no default route, which gives nullopt and not an empty
    // name.
    EXPECT_EQ(defaultRouteInterface("Iface\tDestination\n"), std::nullopt);
    EXPECT_EQ(serverUrl("192.168.1.5", 4242, "ab12").toString(), "http://192.168.1.5:4242/ab12/");
}

TEST(ServerPagesTest, EscapesNamesAndLeadsBelowTheToken)
{
    // The base path carries its own trailing slash, so "upload" joined to it gives "/tok/upload".
    // The colour must come out in the page as "#12ABEF".
    const ServerPages pages("/tok/", QColor(0x12, 0xab, 0xef));
    const QString success = pages.success({"<script>alert(1)</script>.mp3", "a&b \"c\".mp3"});
    // File names come from the sender, so markup in them has to appear as text. The next two
    // checks pin the exact escapes for angle brackets, ampersands and quotes.
    EXPECT_FALSE(success.contains("<script>alert"));
    EXPECT_TRUE(success.contains("<li>&lt;script&gt;alert(1)&lt;/script&gt;.mp3</li>"));
    EXPECT_TRUE(success.contains("<li>a&amp;b &quot;c&quot;.mp3</li>"));
    EXPECT_TRUE(success.contains("href=\"/tok/\""));
    EXPECT_TRUE(pages.upload().contains("action=\"/tok/upload\""));
    EXPECT_TRUE(pages.upload().contains("#12ABEF"));
}

} // namespace
