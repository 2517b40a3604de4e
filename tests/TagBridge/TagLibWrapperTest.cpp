// Tags and audio properties of every format read, written and read back as asked; bad files give nothing.
#include "TagBridge/AudioFixtures.h"
#include "TagBridge/TagLibWrapper.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

using namespace Tolva;

namespace {

using AudioFixtures::digest;

// Builds one set of encoded audio files for the whole suite and runs the wrapper's reads, writes,
// removals, chapters and type detection against them. Tests that only read open the shared folder
// directly. Tests that write work on files in their own scratch folder, then read them back
// through the wrapper, so a check covers what reached the disk and not just the return value.
// Failure shows as an empty optional or false.
class TagLibWrapperTest : public ::testing::Test {
protected:
    // ASSERT_TRUE returns from this function at the first format that cannot be made, so start()
    // is reached only with a complete set of fixtures.
    static void SetUpTestSuite()
    {
        folder_ = std::make_unique<QTemporaryDir>();
        for (const auto& format : AudioFixtures::formats())
            ASSERT_TRUE(AudioFixtures::make(folder_->path(), format)) << format.fileName;
        TagLibWrapper::start();
    }
    // Resetting the pointer deletes the folder from disk when the suite ends, rather than at
    // program exit as a plain static would.
    static void TearDownTestSuite() { folder_.reset(); }

    // A private copy, so a test that writes leaves the others their fixture.
    QString copy(const char* name)
    {
        // The copy keeps the fixture's name and so its extension. QFile::copy does not overwrite:
        // a second call with the same name in one test returns the copy already there, with
        // whatever that test has written to it.
        const QString target = scratch_.filePath(QString::fromLatin1(name));
        QFile::copy(QDir(folder_->path()).filePath(QString::fromLatin1(name)), target);
        return target;
    }

    static inline std::unique_ptr<QTemporaryDir> folder_;
    // googletest builds a new fixture object for each test, so each one starts with an empty
    // folder that is deleted after it.
    QTemporaryDir scratch_;
};

TEST_F(TagLibWrapperTest, ReadsTheBasicKeysAndPropertiesOfEveryFormat)
{
    for (const auto& format : AudioFixtures::formats()) {
        SCOPED_TRACE(format.fileName);
        const auto tags = TagLibWrapper::getMetadata(QDir(folder_->path()).filePath(QString::fromLatin1(format.fileName)));
        ASSERT_TRUE(tags.has_value());
        EXPECT_EQ(tags->value("TITLE").toString(), "Fixture Title");
        EXPECT_EQ(tags->value("ARTIST").toString(), "Fixture Artist");
        EXPECT_EQ(tags->value("ALBUM").toString(), "Fixture Album");
        EXPECT_EQ(tags->value("GENRE").toString(), "Ambient");
        // ffmpeg writes no track into a WAV file's INFO tag.
        EXPECT_EQ(tags->value("TRACK").toString(), format.fileName == std::string("pcm.wav") ? "0" : "5");
        // A missing key would give an invalid QVariant, whose text is empty. Expecting "0"
        // therefore shows that the key is in the map even with no year to report.
        EXPECT_EQ(tags->value("YEAR").toString(), "0");
    }
}

TEST_F(TagLibWrapperTest, ReadGivesAudioPropertiesAndTheCodecName)
{
    for (const auto& format : AudioFixtures::formats()) {
        SCOPED_TRACE(format.fileName);
        const TagLibFileReading reading = TagLibWrapper::read(QDir(folder_->path()).filePath(QString::fromLatin1(format.fileName)));
        ASSERT_TRUE(reading.tags.has_value());
        ASSERT_TRUE(reading.audio.has_value());
        // Passes from 880 to 1120 ms, as lossy encoders pad the one-second sound to whole frames.
        EXPECT_NEAR(reading.audio->lengthInMilliseconds, 1000, 120);
        // Opus decodes at 48 kHz whatever rate went in; the other fixtures keep 44100.
        EXPECT_EQ(reading.audio->sampleRate, format.codecName == QStringLiteral("Opus") ? 48000 : 44100);
        EXPECT_EQ(reading.audio->codecName.value_or(QString()), QString::fromLatin1(format.codecName));
    }
}

TEST_F(TagLibWrapperTest, SetMetadataWritesBasicKeysAndProperties)
{
    for (const char* name : {"id3.mp3", "lossless.flac", "aac.m4a", "pcm.wav"}) {
        SCOPED_TRACE(name);
        const QString path = copy(name);
        // Each entry is a different case: a title with a character beyond 16 bits, numbers given
        // as untidy text, two keys outside the basic set, and a genre that is an integer instead
        // of text.
        const QVariantMap dictionary{{"TITLE", QStringLiteral("Neue Weise ✓ 🎵")},
                                     {"YEAR", QStringLiteral(" 1999abc")},
                                     {"TRACK", QStringLiteral("x")},
                                     {"COMPOSER", QStringLiteral("Clara")},
                                     {"LYRICS", QStringLiteral("la la")},
                                     {"GENRE", 42}};
        // The integer genre does not make the call fail; the remaining entries are still written.
        ASSERT_TRUE(TagLibWrapper::setMetadata(path, dictionary));
        const auto tags = TagLibWrapper::getMetadata(path);
        ASSERT_TRUE(tags.has_value());
        EXPECT_EQ(tags->value("TITLE").toString(), QStringLiteral("Neue Weise ✓ 🎵"));
        // Leading space is skipped and reading stops at the first non-digit, so " 1999abc" becomes
        // 1999.
        EXPECT_EQ(tags->value("YEAR").toString(), "1999");
        // Text without digits counts as 0, which replaces the track 5 that the fixtures other than
        // the WAV file start with.
        EXPECT_EQ(tags->value("TRACK").toString(), "0");
        EXPECT_EQ(tags->value("COMPOSER").toString(), "Clara");
        EXPECT_EQ(tags->value("LYRICS").toString(), "la la");
        // A value that is not text is skipped: the genre stays (in a WAV file too, whose INFO tag alone
        // held it).
        EXPECT_EQ(tags->value("GENRE").toString(), "Ambient");
    }
}

// A file as ffmpeg writes it, with a comment (in MP3 a TXXX "comment" frame): every edit reads back as
// asked, whichever other tags go with it.
TEST_F(TagLibWrapperTest, AnEditReadsBackAsAskedInEveryFormat)
{
    const struct {
        QVariantMap edit;
        // Names just the keys to compare. In the last two edits COMPOSER is sent along but not
        // checked, as it is there to show that it does not disturb the genre, title or comment. An
        // empty expected comment matches a key that is absent as well as one that is blank.
        std::map<QString, QString> expected;
    } edits[] = {
        {{{"COMMENT", QStringLiteral("new words")}, {"COMPOSER", QStringLiteral("Clara")}},
         {{"COMMENT", "new words"}, {"COMPOSER", "Clara"}}},
        {{{"COMMENT", QStringLiteral("only the comment")}}, {{"COMMENT", "only the comment"}}},
        {{{"GENRE", QStringLiteral("Trip Hop")}, {"COMPOSER", QStringLiteral("Clara")}}, {{"GENRE", "Trip Hop"}}},
        {{{"TITLE", QStringLiteral("Renamed")}, {"COMMENT", QString()}, {"COMPOSER", QStringLiteral("Clara")}},
         {{"TITLE", "Renamed"}, {"COMMENT", ""}}},
    };
    for (const auto& format : AudioFixtures::formats()) {
        if (QString::fromLatin1(format.fileName).endsWith(QStringLiteral(".wv")))
            continue; // ffmpeg writes WavPack tags TagLib keeps read-only here
        // These files carry an extra comment, so they are made in a folder of their own and the
        // shared fixtures stay as they are.
        QTemporaryDir made;
        AudioFixtures::Format commented = format;
        commented.encoder << "-metadata" << "comment=old words";
        ASSERT_TRUE(AudioFixtures::make(made.path(), commented)) << format.fileName;
        int index = 0;
        for (const auto& edit : edits) {
            SCOPED_TRACE(std::string(format.fileName) + " edit " + std::to_string(index++));
            const QString path = scratch_.filePath(QString::fromLatin1(format.fileName));
            // The four edits reuse one path and QFile::copy refuses an existing target, so without
            // this the second edit would fail at its copy. Each edit thus starts from the
            // untouched file.
            QFile::remove(path);
            ASSERT_TRUE(QFile::copy(QDir(made.path()).filePath(QString::fromLatin1(format.fileName)), path));
            ASSERT_TRUE(TagLibWrapper::setMetadata(path, edit.edit));
            const auto tags = TagLibWrapper::getMetadata(path);
            ASSERT_TRUE(tags.has_value());
            for (const auto& [key, value] : edit.expected)
                EXPECT_EQ(tags->value(key).toString(), value) << key.toStdString();
        }
    }
}

TEST_F(TagLibWrapperTest, RemovePropertiesSavesOnlyWhenSomethingGoes)
{
    const QString path = copy("lossless.flac");
    ASSERT_TRUE(TagLibWrapper::setMetadata(path, {{"REPLAYGAIN_TRACK_GAIN", QStringLiteral("-3.00 dB")}}));
    // Taken after the gain was written, since that write itself changes the file.
    const QByteArray before = digest(path);
    // Having nothing to remove is a success: an empty list and an unknown name both return true
    // and leave the bytes identical.
    EXPECT_TRUE(TagLibWrapper::removeProperties(path, {}));
    EXPECT_TRUE(TagLibWrapper::removeProperties(path, {"NOT_THERE"}));
    EXPECT_EQ(digest(path), before);
    // Lower case here removes the key written in upper case, so names match whatever their case.
    EXPECT_TRUE(TagLibWrapper::removeProperties(path, {"replaygain_track_gain"}));
    EXPECT_FALSE(TagLibWrapper::getMetadata(path)->contains("REPLAYGAIN_TRACK_GAIN"));
    EXPECT_FALSE(TagLibWrapper::removeProperties(scratch_.filePath("missing.flac"), {"TITLE"}));
}

TEST_F(TagLibWrapperTest, ChaptersRoundTripOnMp3Only)
{
    const QString path = copy("id3.mp3");
    // An MP3 without chapters gives an empty list, while a FLAC file below gives no value at all;
    // callers can tell "none" from "not supported".
    EXPECT_EQ(TagLibWrapper::getChapters(path), QStringList());
    // The entry without "@" and a number is dropped without failing the call, and the other two
    // keep their order.
    ASSERT_TRUE(TagLibWrapper::setChapters(path, {"Intro@0", "no time here", "Verse@95000"}));
    EXPECT_EQ(TagLibWrapper::getChapters(path), (QStringList{"Intro@0", "Verse@95000"}));
    EXPECT_FALSE(TagLibWrapper::getChapters(copy("lossless.flac")).has_value());
    EXPECT_FALSE(TagLibWrapper::setChapters(copy("lossless.flac"), {"Intro@0"}));
}

TEST_F(TagLibWrapperTest, UnopenableFilesGiveNothing)
{
    // The extension promises FLAC but the content does not parse, so reading and writing must both
    // refuse it.
    const QString text = scratch_.filePath("notes.flac");
    AudioFixtures::writeFile(text, "plain text");
    EXPECT_FALSE(TagLibWrapper::getMetadata(text).has_value());
    EXPECT_FALSE(TagLibWrapper::setMetadata(text, {{"TITLE", QStringLiteral("x")}}));
    EXPECT_FALSE(TagLibWrapper::getMetadata(scratch_.filePath("missing.mp3")).has_value());
    EXPECT_FALSE(TagLibWrapper::read(scratch_.filePath("missing.mp3")).audio.has_value());
}

TEST_F(TagLibWrapperTest, DetectsTypesByExtensionThenByContent)
{
    // No such file is needed: the answer comes from the extension alone, with its case folded.
    EXPECT_EQ(TagLibWrapper::detectFileType("/nowhere/Song.FlAc"), "flac");
    // Without an extension the type has to come from the file's content.
    const QString bare = scratch_.filePath("bare");
    QFile::copy(QDir(folder_->path()).filePath("lossless.flac"), bare);
    EXPECT_EQ(TagLibWrapper::detectFileType(bare), "flac");
    EXPECT_FALSE(TagLibWrapper::detectStreamType(scratch_.filePath("missing")).has_value());
}

TEST(TagLibWrapperStrings, WideStringsConvertAndRejectInvalidCodePoints)
{
    EXPECT_EQ(TagLibWrapper::stringFromWchar(L"Grüße"), QStringLiteral("Grüße"));
    // The two surrogates for U+1F3B5: 0x1F3B5 - 0x10000 = 0xF3B5, whose upper ten bits give 0xD83C
    // and lower ten 0xDFB5. They must join into the same text as the single 32-bit value tested
    // next.
    const wchar_t pair[] = {0xD83C, 0xDFB5, 0};
    EXPECT_EQ(TagLibWrapper::stringFromWchar(pair), QStringLiteral("🎵"));
    const wchar_t wide[] = {0x1F3B5, 0};
    EXPECT_EQ(TagLibWrapper::stringFromWchar(wide), QStringLiteral("🎵"));
    // A high surrogate followed by an ordinary letter has no partner, and the whole string is
    // rejected rather than patched.
    const wchar_t lone[] = {L'a', 0xD800, L'b', 0};
    EXPECT_FALSE(TagLibWrapper::stringFromWchar(lone).has_value());
    // One past U+10FFFF, the last Unicode code point.
    const wchar_t beyond[] = {static_cast<wchar_t>(0x110000), 0};
    EXPECT_FALSE(TagLibWrapper::stringFromWchar(beyond).has_value());
}

} // namespace
