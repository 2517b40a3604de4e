// Artwork edits replace the picture in every format that holds one; a failed write leaves the file as it was.
#include "TagBridge/AudioFixtures.h"
#include "TagBridge/TagLibWrapper.h"
#include "TolvaCore/Metadata/MetadataEdit.h"
#include "TolvaCore/Metadata/MetadataWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace Tolva;

namespace {

// The formats expected to take a picture. pack.wv is made alongside them for the failing cases but
// stays out of this list.
const QStringList pictureFormats = {"id3.mp3", "lossless.flac", "aac.m4a", "alac.m4a", "vorbis.ogg",
                                    "voice.opus", "pcm.wav", "pcm.aiff"};

// The two covers differ in their bytes, so reading one back tells whether the old picture was
// really replaced.
const QByteArray png = QByteArray(1, char(0x89)) + QByteArray("PNG cover");
const QByteArray jpeg = QByteArray(1, char(0xFF)) + QByteArray("JPEG cover");

using AudioFixtures::digest;

Metadata::Item titled(const QString& title)
{
    return Metadata::Item{Metadata::Field::of(Metadata::Key::title), title};
}

// The audio files are made once for the whole suite and are not edited themselves: each test works
// on writable copies in its own scratch folder. Every path the writer reports to its refresher is
// collected in refreshed_.
class MetadataArtworkWriteTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(AudioFixtures::makeSome(folder_->path(), pictureFormats + QStringList{"pack.wv"}));
        TagLibWrapper::start();
    }
    // Removes the folder when the suite ends, since a static member would otherwise keep it until
    // the program exits.
    static void TearDownTestSuite() { folder_.reset(); }

    void SetUp() override
    {
        writer_.setCacheRefresher([this](const QString& path) { refreshed_.append(path); });
    }
    QString copy(const QString& name)
    {
        return AudioFixtures::copyWritable(folder_->path(), name, scratch_.filePath(name));
    }
    // Runs on the calling thread, so the file can be read right after it returns. A failed write
    // throws MetadataWriteError, which fails a test that does not catch it.
    void write(const std::vector<Metadata::Item>& items, const QString& path)
    {
        writer_.writeEdit(makeMetadataEdit(items, SongNumbers{}), path);
    }

    static inline std::unique_ptr<QTemporaryDir> folder_;
    QTemporaryDir scratch_;
    MetadataWriter writer_;
    QStringList refreshed_;
};

TEST_F(MetadataArtworkWriteTest, ArtworkIsSetReplacedAndClearedInEveryFormatThatHoldsPictures)
{
    for (const QString& name : pictureFormats) {
        SCOPED_TRACE(name.toStdString());
        const QString path = copy(name);
        // Cleared for each format so that the count at the end is that of one file.
        refreshed_.clear();

        // Text and picture go in with one edit, and both have to be in the file afterwards.
        write({titled(QStringLiteral("With cover")), Metadata::artworkItem(png)}, path);
        EXPECT_EQ(TagLibWrapper::getArtwork(path), png);
        EXPECT_EQ(TagLibWrapper::getMetadata(path)->value("TITLE").toString(), "With cover");

        // Replaced, not added after the old picture (which would still answer as the first cover).
        write({Metadata::artworkItem(jpeg)}, path);
        EXPECT_EQ(TagLibWrapper::getArtwork(path), jpeg);

        // An artwork field sent back as text is no picture edit.
        write({Metadata::Item{Metadata::Field::of(Metadata::Key::artwork), QString()}}, path);
        EXPECT_EQ(TagLibWrapper::getArtwork(path), jpeg);

        write({Metadata::artworkItem(std::nullopt)}, path);
        EXPECT_EQ(TagLibWrapper::getArtwork(path), std::nullopt);
        // A cover is put back first, so that the removal by empty bytes has something to remove.
        write({Metadata::artworkItem(png)}, path);
        write({Metadata::artworkItem(QByteArray())}, path); // no bytes: removed as well
        EXPECT_EQ(TagLibWrapper::getArtwork(path), std::nullopt);

        const auto tags = TagLibWrapper::getMetadata(path);
        // The title from the first edit and the artist from the fixture must survive all the
        // picture edits after it.
        EXPECT_EQ(tags->value("TITLE").toString(), "With cover");
        EXPECT_EQ(tags->value("ARTIST").toString(), "Fixture Artist");
        // Six writes were made but five refreshes are expected: the artwork field sent as text
        // changes nothing in the file, so it reports nothing.
        EXPECT_EQ(refreshed_.size(), 5);
        // No working file may stay beside the song. Hidden entries are listed too, because a name
        // that starts with a dot would otherwise be missed.
        EXPECT_TRUE(QDir(scratch_.path()).entryList({"*.tolva-*"}, QDir::Files | QDir::Hidden).isEmpty());
    }
}

TEST_F(MetadataArtworkWriteTest, AFailedWriteLeavesTheFileAsItWasAndReportsTheError)
{
    const QString notAudio = scratch_.filePath("notes.flac");
    AudioFixtures::writeFile(notAudio, "not audio at all");
    struct Case {
        const char* name;
        QString path;
        std::vector<Metadata::Item> items;
        MetadataWriteErrorCode code;
    };
    const Case cases[] = {
        // The tags would fit, the picture not: the file takes neither.
        {"no picture in this format", copy("pack.wv"), {titled(QStringLiteral("Changed")), Metadata::artworkItem(png)},
         MetadataWriteErrorCode::artworkWriteFailed},
        {"clearing where no picture fits", copy("pack.wv"), {Metadata::artworkItem(std::nullopt)},
         MetadataWriteErrorCode::artworkWriteFailed},
        {"not audio", notAudio, {Metadata::artworkItem(png)}, MetadataWriteErrorCode::artworkWriteFailed},
        {"vanished", scratch_.filePath("gone.flac"), {Metadata::artworkItem(png)}, MetadataWriteErrorCode::notFound},
    };
    // Taken after the cases are built, so it holds the copies and notes.flac. gone.flac is not
    // created and so is not in the list.
    const QStringList before = QDir(scratch_.path()).entryList(QDir::Files | QDir::Hidden);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The vanished file has no bytes to compare; its empty value skips the comparison after
        // the write.
        const QByteArray bytes = QFile::exists(c.path) ? digest(c.path) : QByteArray();
        try {
            // Each of these writes has to throw, so the line after it is reached only when a
            // failure went unreported.
            write(c.items, c.path);
            ADD_FAILURE() << "the write was reported as done";
        } catch (const MetadataWriteError& error) {
            EXPECT_EQ(error.code(), c.code);
        }
        if (!bytes.isEmpty()) {
            EXPECT_EQ(digest(c.path), bytes);
        }
    }
    // The refresher hears of successful writes only, so four failures leave the list empty.
    EXPECT_TRUE(refreshed_.isEmpty());
    // The same names as before mean that no working file was left behind and that the write to
    // gone.flac did not create it.
    EXPECT_EQ(QDir(scratch_.path()).entryList(QDir::Files | QDir::Hidden), before);
}

} // namespace
