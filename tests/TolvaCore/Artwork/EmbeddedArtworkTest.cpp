// Pictures embedded in songs are found in every format, decoded within bounds, and a file without one remembered.
#include "Support/PictureFiles.h"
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

// Writes audio files holding known pictures and follows each picture from the tag to the decoded
// image. EmbeddedPicture is asked first for the raw bytes, which must equal those embedded;
// ArtworkLoader is then asked for the same file with and without a size. The MP3 and FLAC files
// are assembled in memory, while Ogg files are copied from fixtures shared by the suite and get
// their picture through TagLibWrapper. Every source picture made here is 300 x 300, so a result of
// 200 x 200 proves scaling and 300 x 300 proves its absence.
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

QByteArray mp3With(const QByteArray& picture)
{
    return Testing::mp3WithPicture(picture, "image/png", 3);
}

QByteArray flacWith(const QByteArray& picture)
{
    return Testing::flacWithPicture(picture, "image/png");
}

// A song lookup that knows nothing, so whatever the loader returns must come from the file behind
// the URL.
class NoSongs final : public ArtworkSongLookup {
public:
    SongPtr song(const QUrl&) override { return nullptr; }
    SongList albumSongs(const QString&, const std::optional<QString>&) override { return {}; }
    SongList artistSongs(const QString&) override { return {}; }
};

TEST(EmbeddedPictureTest, ReadsTheFirstAttachedPicture)
{
    const QByteArray picture = png(Qt::red);
    // The bytes come back exactly as embedded, neither decoded nor encoded again.
    EXPECT_EQ(EmbeddedPicture::readFromBytes(mp3With(picture), QStringLiteral("mp3")), picture);
    EXPECT_EQ(EmbeddedPicture::readFromBytes(QByteArray(500, '\0'), QStringLiteral("mp3")), std::nullopt);
    // The given format decides how the bytes are read: a valid MP3 announced as "ogg" yields
    // nothing.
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
    // The third case has an upper-case extension, which must be recognised like the lower-case
    // one.
    for (const Case& c : {Case{"song.mp3", mp3With(png(Qt::red))}, Case{"song.flac", flacWith(png(Qt::red))},
                          Case{"LOUD.FLAC", flacWith(png(Qt::red))}}) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        // Closing flushes the bytes to disk before the loader opens the file by its path.
        file.close();
        // A request for 150 does not give 300 pixels at scale 2: it is served at 100 points, so
        // 200 pixels.
        const ArtworkLoader::Result small = loader.songArtwork(QUrl(QUrl::fromLocalFile(path).toString() + QStringLiteral("?size=150x150")));
        ASSERT_TRUE(small.image) << c.name;
        EXPECT_EQ(small.image->size(), QSize(200, 200)) << "100 points at scale 2";
        // The flag is set although a picture was found, so on its own it does not mean that the
        // song has none; read it together with the image.
        EXPECT_TRUE(small.recordsNoArtwork);
        // Without a size in the URL the picture keeps its own 300 x 300 pixels.
        const ArtworkLoader::Result full = loader.songArtwork(QUrl::fromLocalFile(path));
        ASSERT_TRUE(full.image);
        EXPECT_EQ(full.image->size(), QSize(300, 300));
    }
}

// A PNG header announcing 100000 x 100000 pixels, with nothing behind it.
QByteArray pngBomb()
{
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    // The chunk type stands in front of the fields but is not part of the length: 4 + 4 + 5 bytes
    // make the 13 written below.
    QByteArray header("IHDR");
    Testing::appendBigEndian32(header, 100000);
    Testing::appendBigEndian32(header, 100000);
    // The explicit length keeps the three zero bytes, at which a plain C string would end.
    header.append("\x08\x02\0\0\0", 5);
    Testing::appendBigEndian32(bytes, 13);
    bytes.append(header);
    Testing::appendBigEndian32(bytes, 0);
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
    // The folder is static and would otherwise stay until the program ends; resetting the pointer
    // removes it from disk.
    static void TearDownTestSuite() { folder_.reset(); }

    // Each case works on its own copy, since embedding a picture changes the file and the fixtures
    // are shared.
    QString copy(const char* name, const QString& as)
    {
        return AudioFixtures::copyWritable(folder_->path(), QString::fromLatin1(name), dir_.filePath(as));
    }

    static inline std::unique_ptr<QTemporaryDir> folder_;
    // A new folder for each test, unlike the fixtures above, so database and cache start empty.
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
    // Some names and contents disagree on purpose: Opus data in an .ogg file and Vorbis in an .oga
    // file must still be read. The two pictures that cannot be decoded are embedded all the same,
    // so that the refusal happens at decoding.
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
        // An empty picture means that nothing is embedded, which leaves none.ogg as copied.
        if (!c.picture.isEmpty()) {
            ASSERT_TRUE(TagLibWrapper::setArtwork(c.picture, path));
            // Reading does not judge the picture: garbage and the oversized header come back byte
            // for byte too.
            EXPECT_EQ(EmbeddedPicture::read(path), c.picture);
        }
        const ArtworkLoader::Result small =
            loader.songArtwork(QUrl(QUrl::fromLocalFile(path).toString() + QStringLiteral("?size=150x150")));
        EXPECT_EQ(small.image.has_value(), c.decodes);
        if (c.decodes) {
            EXPECT_EQ(small.image->size(), QSize(200, 200));
        }
        // An existing file without usable artwork is remembered as such, so it is not searched again.
        EXPECT_TRUE(small.recordsNoArtwork);
    }
}

} // namespace
} // namespace Tolva
