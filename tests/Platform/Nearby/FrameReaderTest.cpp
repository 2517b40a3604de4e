// Device messages read as their bytes come: each arrives whole and in order, an oversized one breaks the link.
#include "Platform/Nearby/FrameReader.h"

#include <QBuffer>

#include <gtest/gtest.h>

using Tolva::Nearby::FrameError;
using Tolva::Nearby::FrameReader;

namespace {

// Checks that FrameReader cuts a byte stream back into the messages that frame() packed, however
// the bytes are split on arrival. Bytes go in either through append, with drain taking out what is
// complete, or straight from a device through readFrom. A length above the reader's bound puts it
// into an error state.
std::vector<QByteArray> drain(FrameReader& reader)
{
    std::vector<QByteArray> out;
    // The loop ends on a missing message, not on an empty one: a frame of zero bytes is a message
    // too and must be kept.
    while (std::optional<QByteArray> message = reader.next())
        out.push_back(*message);
    return out;
}

TEST(FrameReaderTest, MessagesArriveWholeWhateverTheReadSizes)
{
    // The explicit length of 3 is needed because the last message starts with a zero byte, where a
    // plain C string would end.
    const std::vector<QByteArray> messages{QByteArray("pairRequest"), QByteArray(), QByteArray(70000, 'x'),
                                           QByteArray("\x00\x01\x02", 3)};
    QByteArray stream;
    for (const QByteArray& m : messages)
        stream += FrameReader::frame(m);
    // Steps of 1 and 3 split even the length in front of a message; the last step delivers the
    // whole stream at once, so several messages wait after one append.
    for (const qsizetype step : {qsizetype(1), qsizetype(3), qsizetype(4096), stream.size()}) {
        FrameReader reader;
        std::vector<QByteArray> got;
        for (qsizetype at = 0; at < stream.size(); at += step) {
            ASSERT_TRUE(reader.append(QByteArrayView(stream).sliced(at, std::min(step, stream.size() - at))));
            for (QByteArray& m : drain(reader))
                got.push_back(std::move(m));
        }
        EXPECT_EQ(got, messages) << "step " << step;
        EXPECT_EQ(reader.buffered(), 0);
    }
}

// Read straight from a socket-like device as its bytes come, a message larger than one allocation
// included, each message arrives whole and in order, and a length above the bound breaks the stream.
TEST(FrameReaderTest, MessagesReadFromADeviceArriveWholeAsTheBytesCome)
{
    QByteArray big(20 * 1024 * 1024 + 5, Qt::Uninitialized);
    // i * 31 alone repeats every 256 bytes. Adding i / 4099 shifts the pattern by one every 4099
    // bytes, so a chunk put in the wrong place is noticed.
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 31 + i / 4099);
    const std::vector<QByteArray> small{QByteArray("hello"), QByteArray(), QByteArray(70000, 'x'), QByteArray("after")};
    const std::vector<QByteArray> large{QByteArray("hello"), big, QByteArray("after")};
    struct Case {
        const std::vector<QByteArray>& messages;
        qsizetype step;
    };
    // The tiny steps are kept to the small messages; 64 MiB exceeds the large stream, which
    // therefore arrives in one piece.
    for (const Case& c : {Case{small, 1}, Case{small, 3}, Case{large, 1000003}, Case{large, 64 * 1024 * 1024}}) {
        QByteArray stream;
        for (const QByteArray& m : c.messages)
            stream += FrameReader::frame(m);
        QByteArray arrived;
        QBuffer device(&arrived);
        ASSERT_TRUE(device.open(QIODevice::ReadOnly));
        FrameReader reader;
        std::vector<QByteArray> got;
        for (qsizetype at = 0; at < stream.size(); at += c.step) {
            // The buffer reads from this array, so appending makes more bytes available behind the
            // device's current read position, as a socket would.
            arrived.append(QByteArrayView(stream).sliced(at, std::min(c.step, stream.size() - at)));
            while (std::optional<QByteArray> message = reader.readFrom(device))
                got.push_back(*message);
        }
        EXPECT_EQ(got, c.messages) << "step " << c.step;
        EXPECT_EQ(reader.buffered(), 0) << "step " << c.step;
    }
    // Read as a big-endian length, the four bytes are 1025, one above the reader's bound of 1024.
    QByteArray arrived = FrameReader::frame("ok") + QByteArray("\x00\x00\x04\x01", 4) + QByteArray(8, 'z');
    QBuffer device(&arrived);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    FrameReader reader(1024);
    EXPECT_EQ(reader.readFrom(device), QByteArray("ok"));
    EXPECT_FALSE(reader.readFrom(device));
    EXPECT_EQ(reader.error(), FrameError::tooLarge);
    EXPECT_EQ(reader.buffered(), 0);
}

TEST(FrameReaderTest, AFrameAboveTheBoundBreaksTheStream)
{
    FrameReader reader(1024);
    ASSERT_TRUE(reader.append(FrameReader::frame(QByteArray(1024, 'a'))));
    EXPECT_EQ(drain(reader).size(), 1u);
    EXPECT_FALSE(reader.append(QByteArray("\x00\x00\x04\x01", 4)));
    EXPECT_EQ(reader.error(), FrameError::tooLarge);
    EXPECT_EQ(reader.buffered(), 0);
    // The error is final: even a well-formed small frame is refused afterwards.
    EXPECT_FALSE(reader.append(FrameReader::frame("ok")));
    EXPECT_FALSE(reader.next());
}

TEST(FrameReaderTest, AnOversizedFrameBehindASmallOneIsCaught)
{
    FrameReader reader(16);
    // The append succeeds although a bad length is already in it; that length is met only once
    // "small" has been taken out.
    ASSERT_TRUE(reader.append(FrameReader::frame("small") + QByteArray("\xff\xff\xff\xff", 4) + QByteArray(8, 'z')));
    EXPECT_EQ(reader.next(), QByteArray("small"));
    EXPECT_FALSE(reader.next());
    EXPECT_EQ(reader.error(), FrameError::tooLarge);
}

} // namespace
