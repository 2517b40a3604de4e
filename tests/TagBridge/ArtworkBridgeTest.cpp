// Artwork in every format: added, read back as stored, the front cover preferred, cleared without other tags.
#include "TagBridge/AudioFixtures.h"
#include "TagBridge/TagLibWrapper.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <attachedpictureframe.h>
#include <flacfile.h>
#include <id3v2tag.h>
#include <mp4file.h>
#include <mp4tag.h>
#include <mpegfile.h>
#include <opusfile.h>
#include <vorbisfile.h>
#include <xiphcomment.h>

#include <gtest/gtest.h>

#include <memory>

using namespace Tolva;

namespace {

// Each name must match an entry of AudioFixtures::formats(), because makeSome passes over names it
// does not know without failing.
const QStringList pictureFormats = {"id3.mp3", "lossless.flac", "aac.m4a", "vorbis.ogg",
                                    "voice.opus", "pcm.wav", "pcm.aiff"};

// Not a decodable image: the tests need only a chosen first byte and a body that tells one picture
// from another. The body ends at its first zero byte.
QByteArray fakeImage(char first, const char* rest)
{
    return QByteArray(1, first) + QByteArray(rest);
}

TagLib::ByteVector vector(const QByteArray& bytes)
{
    return TagLib::ByteVector(bytes.constData(), static_cast<unsigned int>(bytes.size()));
}

// The fixtures are made once for the suite and only copied from; every test writes into a scratch
// folder of its own, so no test sees another's pictures.
class ArtworkBridgeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(AudioFixtures::makeSome(folder_->path(), pictureFormats));
        TagLibWrapper::start();
    }
    // Removes the shared folder when the suite ends instead of leaving it to static destruction.
    static void TearDownTestSuite() { folder_.reset(); }

    QString copy(const QString& name)
    {
        // An existing copy of that name is replaced, so asking again gives a file without the
        // earlier edits.
        return AudioFixtures::copyWritable(folder_->path(), name, scratch_.filePath(name));
    }

    static inline std::unique_ptr<QTemporaryDir> folder_;
    QTemporaryDir scratch_;
};

TEST_F(ArtworkBridgeTest, ArtworkIsAddedReadBackAsStoredAndClearedInEveryFormat)
{
    const QByteArray png = fakeImage(char(0x89), "PNG first picture");
    const QByteArray jpeg = fakeImage(char(0xFF), "JPEG second picture");
    for (const QString& name : pictureFormats) {
        SCOPED_TRACE(name.toStdString());
        const QString path = copy(name);
        // The fixtures start without a picture, which must read as no value rather than as an
        // empty array.
        EXPECT_EQ(TagLibWrapper::getArtwork(path), std::nullopt);
        ASSERT_TRUE(TagLibWrapper::setArtwork(png, path));
        EXPECT_EQ(TagLibWrapper::getArtwork(path), png);
        // Added, not substituted: the first front cover still answers.
        ASSERT_TRUE(TagLibWrapper::setArtwork(jpeg, path));
        EXPECT_EQ(TagLibWrapper::getArtwork(path), png);
        ASSERT_TRUE(TagLibWrapper::clearArtwork(path));
        EXPECT_EQ(TagLibWrapper::getArtwork(path), std::nullopt);
        // A different picture after clearing shows that both earlier ones are gone: a PNG left
        // behind would still answer first, as it did above.
        ASSERT_TRUE(TagLibWrapper::setArtwork(jpeg, path));
        EXPECT_EQ(TagLibWrapper::getArtwork(path), jpeg);
        // The rest of the tags stay, also where the picture brought the file its first ID3v2 tag.
        const auto tags = TagLibWrapper::getMetadata(path);
        EXPECT_EQ(tags->value("TITLE").toString(), "Fixture Title");
        EXPECT_EQ(tags->value("ARTIST").toString(), "Fixture Artist");
    }
}

TEST_F(ArtworkBridgeTest, TheFrontCoverIsChosenOverAnEarlierPictureOfAnotherType)
{
    const QByteArray back = fakeImage(char(0xFF), "back cover");
    const QByteArray front = fakeImage(char(0xFF), "front cover");
    {
        // The pictures are written with TagLib directly because setArtwork takes no picture type.
        // The back cover goes in first, so a reader that simply took the first picture would fail.
        const QString path = copy("id3.mp3");
        TagLib::MPEG::File file(QFile::encodeName(path).constData());
        for (const auto& [bytes, type] : {std::pair(back, TagLib::ID3v2::AttachedPictureFrame::BackCover),
                                          std::pair(front, TagLib::ID3v2::AttachedPictureFrame::FrontCover)}) {
            // The tag takes ownership of the frame once it is added, so nothing here deletes it.
            auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
            frame->setPicture(vector(bytes));
            frame->setType(type);
            file.ID3v2Tag(true)->addFrame(frame);
        }
        // getArtwork opens the file by its path, so the frames must be on disk before it is
        // called.
        ASSERT_TRUE(file.save());
        EXPECT_EQ(TagLibWrapper::getArtwork(path), front);
    }
    for (const QString& name : {QStringLiteral("vorbis.ogg"), QStringLiteral("lossless.flac")}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = copy(name);
        // Builds the same picture for both formats and leaves the adding to the caller: Ogg Vorbis
        // keeps pictures in its Xiph comment, FLAC in the file's own picture blocks. Either one
        // takes ownership of the pointer.
        const auto addPicture = [&](const QByteArray& bytes, TagLib::FLAC::Picture::Type type, auto&& add) {
            auto* picture = new TagLib::FLAC::Picture;
            picture->setData(vector(bytes));
            picture->setType(type);
            picture->setMimeType("image/jpeg");
            add(picture);
        };
        if (name == QStringLiteral("vorbis.ogg")) {
            TagLib::Ogg::Vorbis::File file(QFile::encodeName(path).constData());
            addPicture(back, TagLib::FLAC::Picture::BackCover, [&](auto* p) { file.tag()->addPicture(p); });
            addPicture(front, TagLib::FLAC::Picture::FrontCover, [&](auto* p) { file.tag()->addPicture(p); });
            // The TagLib file is local to this branch, so it is saved and closed before the
            // artwork is read back below.
            ASSERT_TRUE(file.save());
        } else {
            TagLib::FLAC::File file(QFile::encodeName(path).constData());
            addPicture(back, TagLib::FLAC::Picture::BackCover, [&](auto* p) { file.addPicture(p); });
            addPicture(front, TagLib::FLAC::Picture::FrontCover, [&](auto* p) { file.addPicture(p); });
            ASSERT_TRUE(file.save());
        }
        EXPECT_EQ(TagLibWrapper::getArtwork(path), front);
    }
}

// Checks what setArtwork writes next to the bytes, by opening the files with TagLib: a MIME type
// in ID3v2 and Xiph pictures, a format code in MP4.
TEST_F(ArtworkBridgeTest, TheImageTypeIsTakenFromTheFirstByte)
{
    struct Case {
        char first;
        const char* mime;
        TagLib::MP4::CoverArt::Format mp4;
    };
    // 'G' gives a GIF MIME type, yet the MP4 cover is marked JPEG; 0x89 gives PNG in all three
    // files; 'x', which matches no known type, falls back to JPEG.
    for (const Case& c : {Case{'G', "image/gif", TagLib::MP4::CoverArt::JPEG},
                          Case{char(0x89), "image/png", TagLib::MP4::CoverArt::PNG},
                          Case{'x', "image/jpeg", TagLib::MP4::CoverArt::JPEG}}) {
        SCOPED_TRACE(c.mime);
        // The body is the same in every case, so only the first byte can account for a different
        // result. With 'G' it spells out a real GIF89a header.
        const QByteArray image = fakeImage(c.first, "IF89a picture");
        const QString mp3 = copy("id3.mp3");
        const QString opus = copy("voice.opus");
        const QString m4a = copy("aac.m4a");
        ASSERT_TRUE(TagLibWrapper::setArtwork(image, mp3));
        ASSERT_TRUE(TagLibWrapper::setArtwork(image, opus));
        ASSERT_TRUE(TagLibWrapper::setArtwork(image, m4a));
        TagLib::MPEG::File mpeg(QFile::encodeName(mp3).constData());
        const auto frames = mpeg.ID3v2Tag()->frameList("APIC");
        // Stops the test here if there is no frame, since front() on an empty list is not allowed.
        ASSERT_EQ(frames.size(), 1u);
        const auto* frame = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frames.front());
        EXPECT_EQ(frame->mimeType(), c.mime);
        // Pictures from setArtwork are stored as front covers, the type getArtwork prefers.
        EXPECT_EQ(frame->type(), TagLib::ID3v2::AttachedPictureFrame::FrontCover);
        TagLib::Ogg::Opus::File xiph(QFile::encodeName(opus).constData());
        ASSERT_EQ(xiph.tag()->pictureList().size(), 1u);
        EXPECT_EQ(xiph.tag()->pictureList().front()->mimeType(), c.mime);
        TagLib::MP4::File mp4(QFile::encodeName(m4a).constData());
        // "covr" is the MP4 item for cover art; it can hold several images, and the fresh copy has
        // just this one.
        EXPECT_EQ(mp4.tag()->item("covr").toCoverArtList().front().format(), c.mp4);
    }
}

TEST_F(ArtworkBridgeTest, FilesThatCannotBeOpenedOrHoldNoPicturesAreRefused)
{
    // Three ways to fail: a path with no file, a known extension over plain text, and an extension
    // that belongs to no listed format.
    const QString missing = scratch_.filePath(QStringLiteral("missing.mp3"));
    const QString text = scratch_.filePath(QStringLiteral("notes.ogg"));
    AudioFixtures::writeFile(text, "not audio at all");
    const QString unknown = scratch_.filePath(QStringLiteral("pack.xyz"));
    AudioFixtures::writeFile(unknown, "whatever");
    for (const QString& path : {missing, text, unknown}) {
        SCOPED_TRACE(path.toStdString());
        // Reading reports no value and both writes return false, so a caller can tell a refusal
        // from a success.
        EXPECT_EQ(TagLibWrapper::getArtwork(path), std::nullopt);
        EXPECT_FALSE(TagLibWrapper::setArtwork("picture", path));
        EXPECT_FALSE(TagLibWrapper::clearArtwork(path));
    }
    // "not audio at all" is 16 bytes long, so any tag data added to the text file would change the
    // size.
    EXPECT_EQ(QFile(text).size(), 16) << "a refused file is left as it was";
}

} // namespace
