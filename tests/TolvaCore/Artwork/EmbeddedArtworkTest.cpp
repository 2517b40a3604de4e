#include "TagBridge/AudioFixtures.h"
#include "TagBridge/EmbeddedPicture.h"
#include "TagBridge/TagLibWrapper.h"
#include "TolvaCore/Artwork/ArtworkDatabase.h"
#include "TolvaCore/Artwork/ArtworkImageCache.h"
#include "TolvaCore/Artwork/ArtworkLoader.h"
#include "TolvaCore/Artwork/ArtworkSongLookup.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace Tolva {
namespace {

QByteArray png(QColor colour)
{
    QImage image(300, 300, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void put32(QByteArray& bytes, quint32 value, int bitsPerByte = 8)
{
    const quint32 mask = (1u << bitsPerByte) - 1;
    for (int i = 3; i >= 0; --i)
        bytes.append(static_cast<char>((value >> (i * bitsPerByte)) & mask));
}

// An MP3 whose ID3v2.3 tag holds one attached picture, followed by a few silent MPEG frames.
QByteArray mp3With(const QByteArray& picture)
{
    const QByteArray apic = QByteArray("\0image/png\0\x03\0", 13) + picture;
    QByteArray frame("APIC");
    put32(frame, static_cast<quint32>(apic.size()));
    frame.append("\0\0", 2).append(apic);
    QByteArray file("ID3\x03\0\0", 6);
    put32(file, static_cast<quint32>(frame.size()), 7);
    file.append(frame);
    for (int i = 0; i < 3; ++i)
        file.append(QByteArray("\xff\xfb\x90\x64", 4)).append(QByteArray(413, '\0'));
    return file;
}

// "fLaC", an empty padding block, then a front cover.
QByteArray flacWith(const QByteArray& picture)
{
    QByteArray body;
    put32(body, 3);
    put32(body, 9);
    body.append("image/png");
    put32(body, 0);
    for (int i = 0; i < 4; ++i)
        put32(body, 1);
    put32(body, static_cast<quint32>(picture.size()));
    body.append(picture);
    QByteArray file("fLaC");
    file.append("\x01\0\0\0", 4);
    file.append(static_cast<char>(0x86));
    file.append(static_cast<char>((body.size() >> 16) & 0xFF)).append(static_cast<char>((body.size() >> 8) & 0xFF));
    file.append(static_cast<char>(body.size() & 0xFF)).append(body);
    return file;
}

class NoSongs final : public ArtworkSongLookup {
public:
    SongPtr song(const QUrl&) override { return nullptr; }
    SongList albumSongs(const QString&, const std::optional<QString>&) override { return {}; }
    SongList artistSongs(const QString&) override { return {}; }
};

TEST(EmbeddedPictureTest, ReadsTheFirstAttachedPicture)
{
    const QByteArray picture = png(Qt::red);
    EXPECT_EQ(EmbeddedPicture::readFromBytes(mp3With(picture), QStringLiteral("mp3")), picture);
    EXPECT_EQ(EmbeddedPicture::readFromBytes(QByteArray(500, '\0'), QStringLiteral("mp3")), std::nullopt);
    EXPECT_EQ(EmbeddedPicture::readFromBytes(mp3With(picture), QStringLiteral("ogg")), std::nullopt);
}

TEST(EmbeddedPictureTest, TheLoaderFindsPicturesInTaggedAndFlacFilesAtTheRequestedSize)
{
    QTemporaryDir dir;
    auto database = std::make_shared<ArtworkDatabase>(dir.filePath(QStringLiteral("ArtworkCache.sqlite")));
    ArtworkLoader loader(database, std::make_shared<ArtworkImageCache>(dir.filePath(QStringLiteral("cache"))),
                         std::make_shared<NoSongs>(), 2.0);
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    for (const Case& c : {Case{"song.mp3", mp3With(png(Qt::red))}, Case{"song.flac", flacWith(png(Qt::red))},
                          Case{"LOUD.FLAC", flacWith(png(Qt::red))}}) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        const ArtworkLoader::Result small = loader.songArtwork(QUrl(QUrl::fromLocalFile(path).toString() + QStringLiteral("?size=150x150")));
        ASSERT_TRUE(small.image) << c.name;
        EXPECT_EQ(small.image->size(), QSize(200, 200)) << "100 points at scale 2";
        EXPECT_TRUE(small.recordsNoArtwork);
        const ArtworkLoader::Result full = loader.songArtwork(QUrl::fromLocalFile(path));
        ASSERT_TRUE(full.image);
        EXPECT_EQ(full.image->size(), QSize(300, 300));
    }
}

// A PNG header announcing 100000 x 100000 pixels, with nothing behind it.
QByteArray pngBomb()
{
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    QByteArray header("IHDR");
    put32(header, 100000);
    put32(header, 100000);
    header.append("\x08\x02\0\0\0", 5);
    put32(bytes, 13);
    bytes.append(header);
    put32(bytes, 0);
    return bytes;
}

// Ogg files are made by ffmpeg once, before any thread of the test starts.
class OggArtworkTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(AudioFixtures::makeSome(folder_->path(), {QStringLiteral("vorbis.ogg"), QStringLiteral("voice.opus")}));
    }
    static void TearDownTestSuite() { folder_.reset(); }

    QString copy(const char* name, const QString& as)
    {
        return AudioFixtures::copyWritable(folder_->path(), QString::fromLatin1(name), dir_.filePath(as));
    }

    static inline std::unique_ptr<QTemporaryDir> folder_;
    QTemporaryDir dir_;
};

TEST_F(OggArtworkTest, VorbisAndOpusPicturesAreFoundAndDecodedWithinTheBounds)
{
    auto database = std::make_shared<ArtworkDatabase>(dir_.filePath(QStringLiteral("ArtworkCache.sqlite")));
    ArtworkLoader loader(database, std::make_shared<ArtworkImageCache>(dir_.filePath(QStringLiteral("cache"))),
                         std::make_shared<NoSongs>(), 2.0);
    struct Case {
        const char* fixture;
        const char* name;
        QByteArray picture;
        bool decodes;
    };
    const Case cases[] = {
        {"vorbis.ogg", "song.ogg", png(Qt::blue), true},
        {"voice.opus", "song.opus", png(Qt::blue), true},
        {"voice.opus", "opus-named.ogg", png(Qt::blue), true},
        {"vorbis.ogg", "song.oga", png(Qt::blue), true},
        {"vorbis.ogg", "garbage.ogg", QByteArray("\xff\xd8 not really a picture"), false},
        {"voice.opus", "bomb.opus", pngBomb(), false},
        {"vorbis.ogg", "none.ogg", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = copy(c.fixture, QString::fromLatin1(c.name));
        if (!c.picture.isEmpty()) {
            ASSERT_TRUE(TagLibWrapper::setArtwork(c.picture, path));
            EXPECT_EQ(EmbeddedPicture::read(path), c.picture);
        }
        const ArtworkLoader::Result small =
            loader.songArtwork(QUrl(QUrl::fromLocalFile(path).toString() + QStringLiteral("?size=150x150")));
        EXPECT_EQ(small.image.has_value(), c.decodes);
        if (c.decodes)
            EXPECT_EQ(small.image->size(), QSize(200, 200));
        // An existing file without usable artwork is remembered as such, so it is not searched again.
        EXPECT_TRUE(small.recordsNoArtwork);
    }
}

} // namespace
} // namespace Tolva
