// FLAC pictures: the front cover chosen by type and order, the blocks walked within limits, non-FLAC refused.
#include "TolvaCore/Artwork/FlacPictureReader.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <vector>

namespace Tolva {
namespace {

using FlacPictureReader::PictureType;

// Assembles FLAC files block by block, with just enough structure for FlacPictureReader, and
// checks which picture it picks. pictureBody() writes the fields of one picture, picture() wraps
// them in a block and flac() puts the headers and the last-block flag around the list. extract()
// runs the reader over the result with fakeDecoder, so short strings can stand for good and bad
// pictures. Only the final test uses real image data and the reader's own decoder.
void put32(QByteArray& bytes, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(static_cast<char>((value >> shift) & 0xFF));
}

// Eight 32-bit fields, 32 bytes in all, surround the MIME type, the description and the data. The
// lengths are parameters so that a test can reach the limits; the texts are filled to match them.
QByteArray pictureBody(quint32 type, const QByteArray& data, quint32 mimeLength = 10, quint32 descriptionLength = 0)
{
    QByteArray body;
    put32(body, type);
    put32(body, mimeLength);
    body.append(QByteArray(static_cast<qsizetype>(mimeLength), 'm'));
    put32(body, descriptionLength);
    body.append(QByteArray(static_cast<qsizetype>(descriptionLength), 'd'));
    // Width, height, colour depth and palette size; the tests do not depend on their values.
    for (int i = 0; i < 4; ++i)
        put32(body, 1);
    put32(body, static_cast<quint32>(data.size()));
    body.append(data);
    return body;
}

// The body excludes the four-byte block header, which flac() adds.
struct Block {
    int type;
    QByteArray body;
};

// "fLaC", then the blocks; the last one carries the last-block flag unless `lastAt` says otherwise.
QByteArray flac(const std::vector<Block>& blocks, int lastAt = -1)
{
    QByteArray bytes("fLaC");
    // An index from 0 up moves the flag to an earlier block, so blocks can follow the supposed
    // end.
    const int last = lastAt < 0 ? static_cast<int>(blocks.size()) - 1 : lastAt;
    for (int i = 0; i < static_cast<int>(blocks.size()); ++i) {
        const auto& block = blocks[static_cast<std::size_t>(i)];
        // The top bit marks the last block and the other seven hold the type: a final picture
        // block, type 6, starts with 0x86.
        bytes.append(static_cast<char>((i == last ? 0x80 : 0) | block.type));
        const auto length = static_cast<quint32>(block.body.size());
        // The length has only 24 bits, high byte first, and does not count the header.
        bytes.append(static_cast<char>((length >> 16) & 0xFF)).append(static_cast<char>((length >> 8) & 0xFF));
        bytes.append(static_cast<char>(length & 0xFF));
        bytes.append(block.body);
    }
    return bytes;
}

// Picture data counts as decodable when it starts with "IMG".
bool fakeDecoder(const QByteArray& data)
{
    return data.startsWith("IMG");
}

// The bytes are taken by value because QBuffer needs a pointer to an array it may modify, which
// must live as long as the reading does.
std::optional<QByteArray> extract(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return FlacPictureReader::extractArtwork(buffer, fakeDecoder);
}

Block picture(PictureType type, const char* data)
{
    return {6, pictureBody(static_cast<quint32>(type), QByteArray(data))};
}

// STREAMINFO is type 0 and 34 bytes long; its content stays zero because these tests only need it
// to be stepped over.
const Block streamInfo{0, QByteArray(34, '\0')};

TEST(FlacPictureReaderTest, ChoosesByTypeAndOrder)
{
    struct Case {
        const char* name;
        std::vector<Block> blocks;
        std::optional<QByteArray> expected;
    };
    // A front cover wins wherever it stands, and media beats a back cover that comes earlier.
    // Position decides only between equals, as with artist and band. A picture that fails to
    // decode gives up its place, and some types are not taken even when they are alone.
    const std::vector<Case> cases = {
        {"front after back", {streamInfo, picture(PictureType::backCover, "IMGback"), picture(PictureType::frontCover, "IMGfront")}, "IMGfront"},
        {"first of two fronts", {picture(PictureType::frontCover, "IMG1"), picture(PictureType::frontCover, "IMG2")}, "IMG1"},
        {"undecodable front skipped", {picture(PictureType::frontCover, "BAD"), picture(PictureType::media, "IMGmedia")}, "IMGmedia"},
        {"lower priority later wins", {picture(PictureType::backCover, "IMGback"), picture(PictureType::media, "IMGmedia")}, "IMGmedia"},
        {"equal priority: first", {picture(PictureType::artist, "IMGartist"), picture(PictureType::band, "IMGband")}, "IMGartist"},
        {"composer alone", {picture(PictureType::composer, "IMGc")}, "IMGc"},
        {"conductor is no candidate", {picture(PictureType::conductor, "IMGc")}, std::nullopt},
        {"publisher logo is no candidate", {picture(PictureType::publisherLogotype, "IMGp")}, std::nullopt},
        {"type 21 is unknown", {{6, pictureBody(21, "IMGx")}}, std::nullopt},
        // An empty PADDING block is valid FLAC and must not hide the pictures after it.
        {"zero-length block", {picture(PictureType::backCover, "IMGback"), {1, {}}, picture(PictureType::frontCover, "IMGfront")}, "IMGfront"},
        {"zero-length block first", {{1, {}}, picture(PictureType::media, "IMGmedia")}, "IMGmedia"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(extract(flac(c.blocks)), c.expected) << c.name;
}

TEST(FlacPictureReaderTest, StopsAtTheLastBlockAndAtTheFirstFrontCover)
{
    // The flag sits on the stream info, so the walk ends before the front cover is reached.
    EXPECT_EQ(extract(flac({streamInfo, picture(PictureType::frontCover, "IMGf")}, 0)), std::nullopt);
    // Blocks after a front cover are never read: a truncated tail does not matter.
    QByteArray bytes = flac({picture(PictureType::frontCover, "IMGf"), picture(PictureType::media, "IMGm")});
    // The second picture loses three of its four data bytes, while its lengths still announce them
    // all.
    bytes.chop(3);
    EXPECT_EQ(extract(bytes), QByteArray("IMGf"));
}

TEST(FlacPictureReaderTest, RefusesWhatIsNotFlac)
{
    // The last case has the right marker but no block behind it.
    for (const QByteArray& bytes : {QByteArray("ID3\x04"), QByteArray("fLa"), QByteArray(), QByteArray("fLaC")})
        EXPECT_EQ(extract(bytes), std::nullopt);
    // A picture block announcing more bytes than the file holds.
    QByteArray shortBlock("fLaC\x86\xff\xff\xff", 8);
    // 0x86 announces a final picture block and ff ff ff a length of 16777215 bytes, of which none
    // follow.
    EXPECT_EQ(extract(shortBlock), std::nullopt);
}

TEST(FlacPictureReaderTest, PictureFieldLimits)
{
    struct Case {
        QByteArray body;
        bool valid;
    };
    // A MIME type may have 255 bytes and a description 10239; one more is refused, and so is a
    // picture without data. Cutting at 31 leaves the fixed fields incomplete. With a ten-byte MIME
    // type the data length occupies bytes 38 to 41, so cutting at 40 splits that field.
    const std::vector<Case> cases = {
        {pictureBody(3, "IMG", 255), true},
        {pictureBody(3, "IMG", 256), false},
        {pictureBody(3, "IMG", 10, 10239), true},
        {pictureBody(3, "IMG", 10, 10240), false},
        {pictureBody(3, ""), false},
        {pictureBody(3, "IMG").left(31), false},
        {pictureBody(3, "IMGdata").left(40), false}, // data length runs past the block
    };
    for (const Case& c : cases)
        EXPECT_EQ(FlacPictureReader::parsePicture(c.body, fakeDecoder).isValid, c.valid) << c.body.size();
}

TEST(FlacPictureReaderTest, RealPicturesMustDecode)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&out, "PNG"));
    // The front cover, type 3, is plain text and fails to decode, so the lower-ranked type 0 must
    // be returned.
    QByteArray bytes = flac({{6, pictureBody(3, "not an image")}, {6, pictureBody(0, png)}});
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    EXPECT_EQ(FlacPictureReader::extractArtwork(buffer), png);
}

} // namespace
} // namespace Tolva
