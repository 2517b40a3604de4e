// A genre typed as a number stays that number, while a stored ID3 reference still reads as its name.
#include "TagBridge/AudioFixtures.h"
#include "TagBridge/TagLibWrapper.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <aifffile.h>
#include <id3v2tag.h>
#include <mpegfile.h>
#include <wavfile.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Tolva;

namespace {

// The formats whose genre lives in an ID3v2 "TCON" frame, where TagLib takes any whole number for a
// reference to the ID3v1 list; FLAC stands beside them as the format that always kept numbers.
class NumericGenreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(AudioFixtures::makeSome(folder_->path(), names()));
        // Older MP3s (ID3v2.3) as another tagger wrote them: a reference, and a bare number.
        const AudioFixtures::Format older{"older.mp3", {"-c:a", "libmp3lame", "-id3v2_version", "3"}, "MP3"};
        ASSERT_TRUE(AudioFixtures::make(referenceFolder_.path(), older, QStringLiteral("Older"), QStringLiteral("(17)")));
        ASSERT_TRUE(AudioFixtures::make(numberFolder_.path(), older, QStringLiteral("Older"), QStringLiteral("17")));
        TagLibWrapper::start();
    }
    static void TearDownTestSuite() { folder_.reset(); }
    static QStringList names() { return {"id3.mp3", "pcm.wav", "pcm.aiff", "lossless.flac"}; }

    QString copy(const QString& folder, const QString& name)
    {
        return AudioFixtures::copyWritable(folder, name, scratch_.filePath(name));
    }
    QString copy(const QString& name) { return copy(folder_->path(), name); }
    static std::string genreOf(const QString& path)
    {
        const auto tags = TagLibWrapper::getMetadata(path);
        return tags ? tags->value(QStringLiteral("GENRE")).toString().toStdString() : "<unreadable>";
    }
    // Writes the genre text into the file's ID3v2 tag as it is, the way other taggers store references.
    static bool storeVerbatim(const QString& path, const char* genre)
    {
        const QByteArray name = QFile::encodeName(path);
        const auto store = [genre](auto& file, TagLib::ID3v2::Tag* tag) {
            tag->setGenre(genre);
            return file.save();
        };
        if (path.endsWith(QStringLiteral(".mp3"))) {
            TagLib::MPEG::File file(name.constData(), false);
            return store(file, file.ID3v2Tag(true));
        }
        if (path.endsWith(QStringLiteral(".wav"))) {
            TagLib::RIFF::WAV::File file(name.constData(), false);
            return store(file, file.ID3v2Tag());
        }
        TagLib::RIFF::AIFF::File file(name.constData(), false);
        return store(file, file.tag());
    }

    static inline std::unique_ptr<QTemporaryDir> folder_;
    static inline QTemporaryDir referenceFolder_;
    static inline QTemporaryDir numberFolder_;
    QTemporaryDir scratch_;
};

// Each edit saves the tag again; none may turn a number into a name.
TEST_F(NumericGenreTest, AGenreTypedAsANumberReadsBackAsTyped)
{
    const char* typed[] = {"1", "0", "17", "255", "256", "333", "1000000", "-1", "007", "Rock 1",
                           "(17)", "(17)Rock", "((x", "(RX)", "(256)", "(unclosed", "200"};
    for (const QString& name : names()) {
        for (const char* genre : typed) {
            SCOPED_TRACE(name.toStdString() + " genre " + genre);
            const QString path = copy(name);
            ASSERT_TRUE(TagLibWrapper::setMetadata(path, {{"GENRE", QString::fromLatin1(genre)}}));
            EXPECT_EQ(genreOf(path), genre);
            ASSERT_TRUE(TagLibWrapper::setMetadata(path, {{"TITLE", QStringLiteral("Edited")}}));
            EXPECT_EQ(genreOf(path), genre);
            ASSERT_TRUE(TagLibWrapper::removeProperties(path, {QStringLiteral("COMPOSER"), QStringLiteral("TITLE")}));
            EXPECT_EQ(genreOf(path), genre);
            ASSERT_TRUE(TagLibWrapper::setArtwork(QByteArray("\xFF\xD8\xFF\xE0 not much of a picture", 24), path));
            EXPECT_EQ(genreOf(path), genre);
        }
    }
}

// A reference "(n)" another tagger wrote still reads as the name it stands for, and keeps it through
// later edits.
TEST_F(NumericGenreTest, AStoredReferenceReadsAsItsName)
{
    const struct {
        const char* stored;
        const char* expected;
    } cases[] = {{"(17)", "Rock"},       {"(1)", "Classic Rock"}, {"(0)", "Blues"},
                 {"(17)Rock", "Rock"},   {"(RX)", "Remix"},       {"((17) is text", "(17) is text"},
                 {"(256)", "(256)"},     {"1", "1"},              {"(17)Hard Rock", "Hard Rock"}};
    for (const QString& name : {QStringLiteral("id3.mp3"), QStringLiteral("pcm.wav"), QStringLiteral("pcm.aiff")}) {
        for (const auto& entry : cases) {
            SCOPED_TRACE(name.toStdString() + " genre " + entry.stored);
            const QString path = copy(name);
            ASSERT_TRUE(storeVerbatim(path, entry.stored));
            EXPECT_EQ(genreOf(path), entry.expected);
            ASSERT_TRUE(TagLibWrapper::setMetadata(path, {{"TITLE", QStringLiteral("Edited")}}));
            EXPECT_EQ(genreOf(path), entry.expected);
        }
    }
}

TEST_F(NumericGenreTest, AnOlderTagsReferenceReadsAsItsNameAndABareNumberAsItself)
{
    for (const auto& [folder, expected] : {std::pair(referenceFolder_.path(), "Rock"), std::pair(numberFolder_.path(), "17")}) {
        SCOPED_TRACE(expected);
        const QString path = copy(folder, QStringLiteral("older.mp3"));
        EXPECT_EQ(genreOf(path), expected);
        ASSERT_TRUE(TagLibWrapper::setMetadata(path, {{"TITLE", QStringLiteral("Edited")}}));
        EXPECT_EQ(genreOf(path), expected);
        ASSERT_TRUE(TagLibWrapper::setArtwork(QByteArray("\xFF\xD8\xFF\xE0 not much of a picture", 24), path));
        EXPECT_EQ(genreOf(path), expected);
    }
}

} // namespace
