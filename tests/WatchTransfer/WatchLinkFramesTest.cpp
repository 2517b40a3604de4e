// Watch link frames come back whole and in order, however cut; what is no frame is refused.
#include "WatchTransfer/Link/WatchLinkFrames.h"

#include <gtest/gtest.h>

#include <QtEndian>

using namespace Tolva;
using WatchLinkFrames::ReadResult;
using WatchLinkFrames::Type;

TEST(WatchLinkFrames, FramesComeBackWholeAndInOrder)
{
    // The first frame has a seven-byte body and the second has none, so both shapes are read from
    // one run of bytes.
    const QByteArray both = WatchLinkFrames::encode(Type::data, 7, "payload") + WatchLinkFrames::encode(Type::ack, 9);
    // Every way of cutting the bytes short asks for more; the whole gives both frames.
    for (qsizetype cut = 0; cut < WatchLinkFrames::headerSize + 7; ++cut) {
        QByteArrayView pending(both.constData(), cut);
        WatchLinkFrames::Frame frame;
        EXPECT_EQ(WatchLinkFrames::take(pending, frame), ReadResult::needMore) << cut;
    }
    QByteArrayView pending(both);
    WatchLinkFrames::Frame frame;
    ASSERT_EQ(WatchLinkFrames::take(pending, frame), ReadResult::frame);
    EXPECT_EQ(frame.type, Type::data);
    EXPECT_EQ(frame.sequence, 7u);
    EXPECT_EQ(frame.body.toByteArray(), QByteArray("payload"));
    // Taking a frame moves the view past it, so the same view now starts at the ack and is empty
    // afterwards.
    ASSERT_EQ(WatchLinkFrames::take(pending, frame), ReadResult::frame);
    EXPECT_EQ(frame.type, Type::ack);
    EXPECT_EQ(frame.sequence, 9u);
    EXPECT_TRUE(pending.isEmpty());
}

TEST(WatchLinkFrames, RefusesWhatIsNoFrame)
{
    // Builds a bare header: the length in the first four bytes, big-endian, then the type, and
    // zeros for the rest.
    const auto withLength = [](quint32 length, quint8 type) {
        QByteArray bytes(WatchLinkFrames::headerSize, '\0');
        qToBigEndian<quint32>(length, bytes.data());
        bytes[4] = char(type);
        return bytes;
    };
    // The length counts nine bytes besides the body. So 8 is one too few, and the limit plus 10 is
    // one too many. No body follows any of these headers, so the answer must come from the header
    // alone, not from waiting for more.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"unknown type", withLength(9, 0)},
        {"type past the last", withLength(9, 8)},
        {"shorter than its header", withLength(8, 2)},
        {"body past the limit", withLength(quint32(WatchLinkFrames::maximumBody + 10), 2)},
    };
    for (const auto& c : cases) {
        QByteArrayView pending(c.bytes);
        WatchLinkFrames::Frame frame;
        EXPECT_EQ(WatchLinkFrames::take(pending, frame), ReadResult::invalid) << c.name;
    }
}
