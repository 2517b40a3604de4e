// Device text messages round-trip their separators; malformed ones are dropped and frames told by their magic.
#include "TolvaCore/Nearby/Messages/TextMessage.h"

#include <gtest/gtest.h>

using namespace Tolva::Multipeer;

namespace {

TEST(TextMessageTest, ArgumentsWithSeparatorsRoundTrip)
{
    // An empty argument still counts as an argument: its wire form holds the separator, while the
    // message with nullopt below is the bare kind name.
    const QString arguments[] = {
        QString(), QStringLiteral("plain"), QStringLiteral("a|||b"), QStringLiteral("100%, 50%"),
        QStringLiteral("file:///Music/a,b|c%2C.flac"), QStringLiteral("Ünïcødé ♫"), QStringLiteral("%"),
        QStringLiteral("%%7C|"),
    };
    for (const QString& argument : arguments) {
        const TextMessage message{MessageKind::artworkImageRequest, argument};
        const QByteArray wire = message.encoded();
        // The separator may appear once, so bars inside an argument have to be escaped.
        // QByteArray::count also takes overlapping matches, so an argument starting with a raw bar
        // would give four bars in a row, counted as two.
        EXPECT_EQ(wire.count("|||"), 1) << wire.toStdString();
        // parse returns an optional, so a message it dropped compares unequal and fails here too.
        EXPECT_EQ(TextMessage::parse(wire), message) << argument.toStdString();
    }
    EXPECT_EQ((TextMessage{MessageKind::pairRequest, std::nullopt}.encoded()), QByteArray("pairRequest"));
    EXPECT_EQ((TextMessage{MessageKind::fileTransferFailed, QStringLiteral("a,b")}.encoded()),
              QByteArray("fileTransferFailed|||a%2Cb"));
}

TEST(TextMessageTest, ListItemsKeepTheirCommasAndBars)
{
    // The empty item in the middle has to survive as an item of its own, or the list would come
    // back one shorter.
    const QStringList items{QStringLiteral("one, two.mp3"), QStringLiteral("x|||y.flac"), QStringLiteral(""),
                            QStringLiteral("50%.ogg")};
    const TextMessage message{MessageKind::offerFiles, encodeList(items)};
    const std::optional<TextMessage> back = TextMessage::parse(message.encoded());
    ASSERT_TRUE(back && back->argument);
    // The list was encoded once as items and once as an argument; reading undoes both.
    const std::optional<QStringList> list = decodeList(*back->argument);
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, items);
    // Empty text reads as no items, not as one empty item.
    EXPECT_EQ(decodeList(u""), QStringList{});
}

TEST(TextMessageTest, MalformedMessagesAreDropped)
{
    // The kind is matched by exact case. In an argument, raw bars and commas are refused, and so
    // are a lone or cut-short percent sign and bytes that are not UTF-8. %41 is a well-formed
    // escape, but for the letter A, which needs none, so it is refused as well.
    const QByteArray bad[] = {
        QByteArray("unknownKind"),
        QByteArray("PairRequest"),
        QByteArray(""),
        QByteArray("offerFiles|||a|b"),
        QByteArray("offerFiles|||a,b"),
        QByteArray("offerFiles|||100%"),
        QByteArray("offerFiles|||%41"),
        QByteArray("offerFiles|||%2"),
        QByteArray("pairRequest\xff"),
        QByteArray("offerFiles|||\xc3("),
    };
    for (const QByteArray& bytes : bad)
        EXPECT_FALSE(TextMessage::parse(bytes)) << bytes.toStdString();
    // A raw comma does not separate items: it makes the whole text invalid.
    EXPECT_FALSE(decodeList(u"a,b"));
    EXPECT_FALSE(decodeList(u"a, b|c"));
}

TEST(TextMessageTest, FramesAreToldByMagicBeforeText)
{
    struct Case {
        QByteArray bytes;
        bool expectingImage;
        MessageClass expected;
    };
    // The flag decides only for bytes with neither a magic nor a known kind: the same JPEG start
    // is an image when one is expected and a library otherwise. The explicit length 6 keeps the
    // zero byte, where a plain literal would end. "TOL" is one letter short of a magic.
    const Case cases[] = {
        {QByteArray("TOLM{\"plain\":\"utf-8\"}"), false, MessageClass::manifestFrame},
        {QByteArray("TOLR"), true, MessageClass::restoreSnapshotFrame},
        {QByteArray("TOLU\x00\x01", 6), false, MessageClass::userStateFrame},
        {QByteArray("pairConfirmed"), false, MessageClass::text},
        {QByteArray("responseEmpty|||file:///a.jpg"), true, MessageClass::text},
        {QByteArray("\xff\xd8\xff\xe0"), true, MessageClass::image},
        {QByteArray("\xff\xd8\xff\xe0"), false, MessageClass::library},
        {QByteArray("{\"songs\":[]}"), false, MessageClass::library},
        {QByteArray("TOL"), false, MessageClass::library},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classifyMessage(c.bytes, c.expectingImage), c.expected) << c.bytes.toStdString();
}

} // namespace
