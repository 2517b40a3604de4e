// Tag writes replace the file whole or leave it byte for byte, report failures and handle the longest names.
#include "TagBridge/AudioFixtures.h"
#include "TagBridge/TagLibWrapper.h"
#include "TolvaCore/Metadata/MetadataWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace Tolva;

namespace {

using AudioFixtures::digest;

// Encoding the fixtures is slow, so they are made once into a shared folder. Each test edits
// copies in its own scratch folder, with its own writer and its own list of the paths reported to
// the refresher.
class MetadataWriterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = std::make_unique<QTemporaryDir>();
        // The tests ask for id3.mp3, lossless.flac and aac.m4a by name, so these must stay the
        // first three formats.
        for (int index : {0, 1, 2})
            ASSERT_TRUE(AudioFixtures::make(folder_->path(), AudioFixtures::formats().at(static_cast<std::size_t>(index))));
        TagLibWrapper::start();
    }
    // Deletes the shared folder as soon as the last test is done instead of at the end of the
    // process.
    static void TearDownTestSuite() { folder_.reset(); }

    void SetUp() override
    {
        refreshed_.clear();
        writer_.setCacheRefresher([this](const QString& path) { refreshed_.append(path); });
    }
    // QFile::copy does not overwrite, so a test can use each name once.
    QString copy(const char* name)
    {
        const QString target = scratch_.filePath(QString::fromLatin1(name));
        QFile::copy(QDir(folder_->path()).filePath(QString::fromLatin1(name)), target);
        return target;
    }

    static inline std::unique_ptr<QTemporaryDir> folder_;
    QTemporaryDir scratch_;
    MetadataWriter writer_;
    QStringList refreshed_;
};

TEST_F(MetadataWriterTest, StagedWritesReplaceTheFileAndLeaveNothingBehind)
{
    for (const char* name : {"id3.mp3", "lossless.flac", "aac.m4a"}) {
        SCOPED_TRACE(name);
        const QString path = copy(name);
        // Reading by others but not by the group is an unlikely default, so a staged copy that did
        // not take over the permissions would be noticed below.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        const auto permissions = QFile::permissions(path);
        const QByteArray before = digest(path);
        // A reader holding the old file keeps its bytes.
        QFile reader(path);
        // Must be opened before the write, so that the handle belongs to the old file.
        ASSERT_TRUE(reader.open(QIODevice::ReadOnly));

        // The artist item has no value, which must leave the tag as the fixture has it.
        writer_.write({Metadata::Item{Metadata::Field::of(Metadata::Key::title), QStringLiteral("Written")},
                       Metadata::Item{Metadata::Field::of(Metadata::Key::artistName), std::nullopt}},
                      path);
        const auto tags = TagLibWrapper::getMetadata(path);
        EXPECT_EQ(tags->value("TITLE").toString(), "Written");
        EXPECT_EQ(tags->value("ARTIST").toString(), "Fixture Artist");
        // Had the write changed the file in place, this handle would see the new bytes. With a
        // replaced file it still reads the old content to the end.
        EXPECT_EQ(QCryptographicHash::hash(reader.readAll(), QCryptographicHash::Sha256), before);
        EXPECT_EQ(QFile::permissions(path), permissions);
        // The list grows through the loop, so the last element belongs to this format.
        EXPECT_EQ(refreshed_.back(), QFileInfo(path).canonicalFilePath());
    }
    // One file for each format. Hidden files are counted too, so a staged copy left under a dotted
    // name would show.
    EXPECT_EQ(QDir(scratch_.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

// 80 × "あ" + ".mp3" is 244 bytes, a legal name: its staged copy must not need more than a name may hold.
TEST_F(MetadataWriterTest, ASongWithTheLongestNameCanBeEdited)
{
    QString name;
    for (int i = 0; i < 80; ++i)
        name += QChar(0x3042);
    const QString path = scratch_.filePath(name + QStringLiteral(".mp3"));
    // 80 letters of 3 bytes each and 4 bytes for the suffix make 244. Where a name may hold 255
    // bytes, 11 are left, too few for a staged name that simply appends a long ending.
    ASSERT_EQ(QFile::encodeName(QFileInfo(path).fileName()).size(), 244);
    ASSERT_TRUE(QFile::copy(QDir(folder_->path()).filePath(QStringLiteral("id3.mp3")), path));
    writer_.write({Metadata::Item{Metadata::Field::of(Metadata::Key::title), QStringLiteral("Long")}}, path);
    EXPECT_EQ(TagLibWrapper::getMetadata(path)->value("TITLE").toString(), "Long");
    EXPECT_EQ(QDir(scratch_.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(MetadataWriterTest, AFailedWriteLeavesTheFileByteForByteAndReportsTheError)
{
    const QString text = scratch_.filePath("notes.flac");
    AudioFixtures::writeFile(text, "not audio at all");
    const QByteArray before = digest(text);
    // Caught by hand because the error's code is checked as well as its type.
    try {
        writer_.writeTags({{"TITLE", QStringLiteral("x")}}, text);
        ADD_FAILURE() << "wrote into a file that is not audio";
    } catch (const MetadataWriteError& error) {
        EXPECT_EQ(error.code(), MetadataWriteErrorCode::tagWriteFailed);
    }
    EXPECT_EQ(digest(text), before);
    // The refresher must stay silent, since there is no new content to read.
    EXPECT_TRUE(refreshed_.isEmpty());
    EXPECT_EQ(QDir(scratch_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"notes.flac"});

    try {
        // A file that is not there gets a code of its own, so callers can tell it from one that
        // refused the tags.
        writer_.writeTags({{"TITLE", QStringLiteral("x")}}, scratch_.filePath("missing.flac"));
        ADD_FAILURE() << "wrote a missing file";
    } catch (const MetadataWriteError& error) {
        EXPECT_EQ(error.code(), MetadataWriteErrorCode::notFound);
    }
}

TEST_F(MetadataWriterTest, GainRemovalAndSettingGoInOneWrite)
{
    const QString path = copy("lossless.flac");
    // Puts the gain into the file first, so that the removal below has something to remove.
    writer_.writeTags({{"REPLAYGAIN_TRACK_GAIN", QStringLiteral("-4.00 dB")}}, path);
    EXPECT_EQ(TagLibWrapper::getMetadata(path)->value("REPLAYGAIN_TRACK_GAIN").toString(), "-4.00 dB");
    // The third argument names the tags to remove; they go in the same call that sets the title,
    // with no second rewrite.
    writer_.writeTags({{"TITLE", QStringLiteral("Quiet")}}, path, {"REPLAYGAIN_TRACK_GAIN"});
    const auto tags = TagLibWrapper::getMetadata(path);
    EXPECT_FALSE(tags->contains("REPLAYGAIN_TRACK_GAIN"));
    EXPECT_EQ(tags->value("TITLE").toString(), "Quiet");
}

TEST_F(MetadataWriterTest, AnEmptyRequestTouchesNothing)
{
    const QString path = copy("lossless.flac");
    const QByteArray before = digest(path);
    writer_.writeTags({}, path);
    EXPECT_EQ(digest(path), before);
    // Unchanged bytes alone could also come from a rewrite with equal content; the silent
    // refresher shows that no write was reported.
    EXPECT_TRUE(refreshed_.isEmpty());
}

} // namespace

