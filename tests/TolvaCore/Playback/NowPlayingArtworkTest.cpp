// The now-playing picture: an embedded one cached once, else a cover beside the file.
#include "ToneFiles.h"
#include "Support/TemporaryHome.h"

#include "TolvaCore/Playback/Remote/NowPlayingArtwork.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <gtest/gtest.h>

using namespace Tolva;

namespace {

// The song files are made once for the whole suite and only read by the tests, while each test
// gets its own home and with it its own cache folder. Each subfolder stands for one case: a
// picture inside the song, a cover next to it, or neither.
class NowPlayingArtworkTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir;
        QDir(folder->path()).mkdir(QStringLiteral("embedded"));
        QDir(folder->path()).mkdir(QStringLiteral("beside"));
        QDir(folder->path()).mkdir(QStringLiteral("none"));
        for (const char* sub : {"embedded", "beside", "none"})
            PlaybackTesting::writeTone(folder->filePath(QStringLiteral("%1/song.mp3").arg(QLatin1String(sub))), "libmp3lame", 0,
                                       4410, 440);
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QBuffer png;
        // The buffer must be open for writing before the image can be saved into it.
        png.open(QIODevice::WriteOnly);
        image.save(&png, "PNG");
        TagLib::MPEG::File file(folder->filePath(QStringLiteral("embedded/song.mp3")).toUtf8().constData());
        auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
        frame->setMimeType("image/png");
        frame->setPicture(TagLib::ByteVector(png.data().constData(), static_cast<unsigned>(png.data().size())));
        // The tag takes ownership of the frame and deletes it, so it must not be deleted here.
        // Passing true to ID3v2Tag creates the tag if the file has none.
        file.ID3v2Tag(true)->addFrame(frame);
        file.save();
        QFile cover(folder->filePath(QStringLiteral("beside/cover.jpg")));
        cover.open(QIODevice::WriteOnly);
        image.save(&cover, "JPEG");
    }
    // Deleting the QTemporaryDir also removes the folder and the songs from disk.
    static void TearDownTestSuite() { delete folder; }
    static QString song(const char* sub) { return folder->filePath(QStringLiteral("%1/song.mp3").arg(QLatin1String(sub))); }
    static inline QTemporaryDir* folder = nullptr;
    TestSupport::TemporaryHome home;
};

TEST_F(NowPlayingArtworkTest, AnEmbeddedPictureIsWrittenOnceIntoTheCache)
{
    const auto url = NowPlayingArtwork::fileFor(song("embedded"));
    ASSERT_TRUE(url);
    EXPECT_TRUE(url->toLocalFile().startsWith(home.cacheFolder()));
    EXPECT_TRUE(url->toLocalFile().endsWith(".png"));
    EXPECT_FALSE(QImage(url->toLocalFile()).isNull());
    // Asking again for the same song gives the same address, so the cached file's name must not
    // change from call to call.
    EXPECT_EQ(NowPlayingArtwork::fileFor(song("embedded")), url);
}

TEST_F(NowPlayingArtworkTest, ACoverBesideTheFileServesOtherwise)
{
    EXPECT_EQ(NowPlayingArtwork::fileFor(song("beside"))->toLocalFile(), folder->filePath(QStringLiteral("beside/cover.jpg")));
    EXPECT_FALSE(NowPlayingArtwork::fileFor(song("none")));
    // A song that does not exist gives an empty result, just like one without a picture.
    EXPECT_FALSE(NowPlayingArtwork::fileFor(folder->filePath(QStringLiteral("missing.mp3"))));
}

} // namespace
