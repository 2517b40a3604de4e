// Hostile or broken pictures decode to nothing; the disk store keeps under its cap and survives its folder going.
#include "TolvaCore/Artwork/ArtworkDiskStore.h"
#include "TolvaCore/Artwork/ArtworkImageDecoding.h"
#include "TolvaCore/Artwork/ArtworkKeys.h"

#include <QBuffer>
#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>


namespace Tolva {
namespace {

// Builds pictures in memory, whole and damaged, and checks how ArtworkImageDecoding refuses or
// scales them, then fills an ArtworkDiskStore in a temporary folder. The PNG helpers work
// together: decompressionBomb() lays out the header fields, chunk() frames them and crc32Of()
// supplies the checksum. That way the oversized picture is well formed and its claimed size is
// what the decoder has to judge. The store tests look at the files themselves as well, to set
// their times or remove their folder.
QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Works bit by bit through the CRC-32 that PNG uses, starting from all ones and inverting at the
// end. The mask 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the
// polynomial is mixed in without a branch.
quint32 crc32Of(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        // The cast stops a negative char from being sign-extended into the upper 24 bits.
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The length counts the data alone, while the checksum covers type and data; both are written high
// byte first, as PNG demands.
QByteArray chunk(const char* type, const QByteArray& data)
{
    QByteArray out;
    const auto length = static_cast<quint32>(data.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(static_cast<char>((length >> shift) & 0xFF));
    QByteArray typed = QByteArray(type) + data;
    out.append(typed);
    const quint32 crc = crc32Of(typed);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(static_cast<char>((crc >> shift) & 0xFF));
    return out;
}

// A small PNG whose header claims 30000 x 30000 pixels (3.6 GB once decoded).
QByteArray decompressionBomb()
{
    // Width and height, four bytes each: 30000 is 0x7530, written as 00 00 75 30.
    QByteArray header;
    for (quint32 side : {30000u, 30000u})
        for (int shift = 24; shift >= 0; shift -= 8)
            header.append(static_cast<char>((side >> shift) & 0xFF));
    // Eight bits per channel and colour type 6, RGBA, make four bytes per pixel: 30000 x 30000 x 4
    // is 3.6 GB.
    header.append(char(8)).append(char(6)).append(char(0)).append(char(0)).append(char(0));
    // qCompress puts a four-byte length before its stream, which PNG does not expect.
    const QByteArray compressed = qCompress(QByteArray(1 << 16, '\0')).mid(4); // the zlib stream
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", compressed) + chunk("IEND", {});
}

TEST(ArtworkImageDecodingTest, HostileOrBrokenPicturesGiveNothing)
{
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const QByteArray jpeg = encoded(image, "JPEG");
    const QByteArray cases[] = {decompressionBomb(), QByteArray("not an image"), jpeg.left(20), QByteArray()};
    for (const QByteArray& bytes : cases)
        EXPECT_FALSE(ArtworkImageDecoding::decode(bytes).has_value()) << bytes.size();
    // One byte over the limit is already too much.
    EXPECT_FALSE(ArtworkImageDecoding::decode(QByteArray(ArtworkImageDecoding::maxEncodedBytes + 1, 'x')).has_value());
}

TEST(ArtworkImageDecodingTest, ScalesToTheLongerSide)
{
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (const char* format : {"JPEG", "PNG"}) {
        // The longer side, 300, becomes 100 and the shorter 200 * 100 / 300 = 66.7, hence 67 with
        // one pixel of tolerance for rounding.
        const auto decoded = ArtworkImageDecoding::decode(encoded(image, format), 100);
        ASSERT_TRUE(decoded) << format;
        EXPECT_EQ(decoded->width(), 100) << format;
        EXPECT_NEAR(decoded->height(), 67, 1) << format;
        EXPECT_EQ(ArtworkImageDecoding::decode(encoded(image, format))->size(), QSize(300, 200));
    }
}

TEST(ArtworkDiskStoreTest, KeepsUnderItsSizeCapOldestFirst)
{
    QTemporaryDir dir;
    // Twenty entries of 1000 bytes are offered to a cap of 10000, so at least half must go.
    ArtworkDiskStore store(dir.filePath(QStringLiteral("cache")), 10 * 1000);
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(store.store(QStringLiteral("k%1").arg(i), QByteArray(1000, 'a')));
        // Distinct modification times, so "oldest" is well defined.
        QFile written(store.folder() + QLatin1Char('/') + ArtworkKeys::sha256Hex(QStringLiteral("k%1").arg(i).toUtf8()));
        // ReadWrite opens the file without truncating it; setFileTime needs it open.
        ASSERT_TRUE(written.open(QIODevice::ReadWrite));
        // k0 is dated 100 seconds back and k19 81 seconds, so k0 is the first to go.
        written.setFileTime(QDateTime::currentDateTimeUtc().addSecs(i - 100), QFileDevice::FileModificationTime);
    }
    store.trim();
    EXPECT_LE(store.totalBytes(), 10 * 1000);
    EXPECT_TRUE(store.data(QStringLiteral("k19")).has_value());
    EXPECT_FALSE(store.data(QStringLiteral("k0")).has_value());
    // An entry larger than the whole cap is refused.
    EXPECT_FALSE(store.store(QStringLiteral("huge"), QByteArray(20 * 1000, 'a')));
}

TEST(ArtworkDiskStoreTest, SurvivesItsFolderBeingDeleted)
{
    QTemporaryDir dir;
    ArtworkDiskStore store(dir.filePath(QStringLiteral("cache")));
    ASSERT_TRUE(store.store(QStringLiteral("a"), QByteArray("one")));
    ASSERT_TRUE(QDir(store.folder()).removeRecursively());
    EXPECT_FALSE(store.data(QStringLiteral("a")).has_value());
    // Storing has to create the folder again.
    EXPECT_TRUE(store.store(QStringLiteral("b"), QByteArray("two")));
    EXPECT_EQ(store.data(QStringLiteral("b")), QByteArray("two"));
    store.trim();
    // Only "two" is counted; the entry "a" went with the folder.
    EXPECT_EQ(store.totalBytes(), 3);
}

} // namespace
} // namespace Tolva
