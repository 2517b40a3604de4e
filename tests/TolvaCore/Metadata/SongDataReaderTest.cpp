// Reading a song file gives its tags, numbers and technical data in every format; a broken file is its own error.
#include "TagBridge/AudioFixtures.h"
#include "TagBridge/TagLibWrapper.h"
#include "TolvaCore/Metadata/SongDataReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <mp4file.h>
#include <mp4tag.h>

using namespace Tolva;

namespace {

// The files are made once for all tests of the suite and shared by them. Tests that need something
// more add it under a name of their own and leave the common files as they are, so the order of
// the tests does not matter.
class SongDataReaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = std::make_unique<QTemporaryDir>();
        for (const auto& format : AudioFixtures::formats())
            ASSERT_TRUE(AudioFixtures::make(folder_->path(), format)) << format.fileName;
        // Entry 1 must stay the FLAC format, because its encoder settings are reused for a file
        // with that suffix. The title of three spaces is there for the test of blank titles.
        AudioFixtures::Format untitled = AudioFixtures::formats().at(1);
        untitled.fileName = "Intro.flac";
        ASSERT_TRUE(AudioFixtures::make(folder_->path(), untitled, QStringLiteral("   ")));
        // The broken files are made from lossless.flac, so this has to follow the loop that
        // creates it.
        broken_ = AudioFixtures::makeBroken(QDir(folder_->path()).filePath("broken"), path("lossless.flac"));
        TagLibWrapper::start();
    }
    static void TearDownTestSuite() { folder_.reset(); }
    // Needs the shared folder, so it can be used only between the suite's set-up and its end.
    static QString path(const char* name) { return QDir(folder_->path()).filePath(QString::fromLatin1(name)); }

    static inline std::unique_ptr<QTemporaryDir> folder_;
    static inline QStringList broken_;
};

TEST_F(SongDataReaderTest, EveryFormatGivesTagsNumbersAndTechnicalData)
{
    for (const auto& format : AudioFixtures::formats()) {
        SCOPED_TRACE(format.fileName);
        const QString file = path(format.fileName);
        const SongDataContainer record = readSongData(file);
        EXPECT_EQ(record.assetURL, QUrl::fromLocalFile(file));
        EXPECT_EQ(record.title, "Fixture Title");
        EXPECT_EQ(record.artistName, "Fixture Artist");
        // No album artist tag: the artist stands in.
        EXPECT_EQ(record.albumArtistName, "Fixture Artist");
        EXPECT_EQ(record.albumTitle, "Fixture Album");
        EXPECT_EQ(record.genre, "Ambient");
        EXPECT_EQ(record.albumTrackNumber, 5);
        // The fixtures of this suite are expected to give no year, which must show as unset and
        // not as 0.
        EXPECT_FALSE(record.yearReleased.has_value());
        EXPECT_EQ(record.format, QString::fromLatin1(format.codecName));
        // The fixtures last a second; the tolerance leaves room for lossy codecs, which pad the
        // sound to whole frames.
        EXPECT_NEAR(record.playbackDuration, 1.0, 0.12);
        ASSERT_TRUE(record.sampleRate.has_value());
        EXPECT_GT(*record.sampleRate, 0);
        EXPECT_EQ(record.fileSize, QFileInfo(file).size());
        ASSERT_TRUE(record.bitrate.has_value());
        // The rate is worked out from the size of the whole file, tags included, over a duration
        // of one whole second: 16000 bytes give 16000 × 8 / 1000 / 1 = 128. The division is
        // between integers, so fractions are cut off.
        EXPECT_EQ(*record.bitrate, QFileInfo(file).size() * 8 / 1000 / 1);
        EXPECT_FALSE(record.normalizationGainDb.has_value());
    }
}

TEST_F(SongDataReaderTest, DiscNumbersComeFromTheTagWhereTheFormatKeepsThem)
{
    const SongDataContainer flac = readSongData(path("lossless.flac"));
    // Number and total share one tag in the form "n/m"; the total is split off into its own field.
    EXPECT_EQ(flac.albumTrackCount, 12);
    EXPECT_EQ(flac.discNumber, 2);
    EXPECT_EQ(flac.discCount, 3);
    // WAV INFO has no disc: the default disc 1 of an openable file.
    const SongDataContainer wav = readSongData(path("pcm.wav"));
    EXPECT_EQ(wav.discNumber, 1);
    // The number has a default but the total does not, so it stays at the marker.
    EXPECT_EQ(wav.discCount, TagValues::noNumber);
}

TEST_F(SongDataReaderTest, BlankTitleGivesTheFileName)
{
    // Three spaces count as no title, and the file name without its suffix stands in.
    EXPECT_EQ(readSongData(path("Intro.flac")).title, "Intro");
}

TEST_F(SongDataReaderTest, BrokenAndMissingFilesGiveAnErrorForThatFile)
{
    for (const QString& file : broken_) {
        SCOPED_TRACE(file.toStdString());
        try {
            readSongData(file);
            // Reached only if nothing was thrown, so a silent success fails the test too.
            ADD_FAILURE() << "read a broken file";
        } catch (const MetadataReadError& error) {
            // The file exists but cannot be read as audio, which is kept apart from the missing
            // file below.
            EXPECT_EQ(error.code(), MetadataReadErrorCode::notAudio);
        }
    }
    // Nothing there, or no file: a folder by an audio name.
    ASSERT_TRUE(QDir().mkpath(path("folder.flac")));
    for (const char* name : {"missing.mp3", "folder.flac"}) {
        SCOPED_TRACE(name);
        try {
            readSongData(path(name));
            ADD_FAILURE() << "read what is not a file";
        } catch (const MetadataReadError& error) {
            EXPECT_EQ(error.code(), MetadataReadErrorCode::notFound);
        }
    }
}

// iTunes keeps loudness in freeform atoms, which TagLib's property map does not show. A ReplayGain 2.0
// value is kept as the file holds it, unless played (4 dB more, to −14 LUFS) its peak would pass 0.89.
TEST_F(SongDataReaderTest, AnMp4FilesLoudnessAtomsGiveItsGain)
{
    // iTunNORM holds hexadecimal words on a scale where 1000 means no change: 1F4 is 500, and −10
    // × log10(500 / 1000) gives 3.0103 dB. In the case with both atoms 2710 is 10000, which would
    // give −10 dB, but the ReplayGain value −1 is taken. The same words in an atom of another name
    // give nothing.
    const struct {
        std::vector<std::pair<const char*, const char*>> atoms;
        // With +2 dB and a peak of 0.5 the song would play 6 dB louder, and 0.5 × 10^(6/20) is
        // about 0.998, above 0.89. The most allowed is 20 × log10(0.89 / 0.5) = 5.0084 dB; less
        // the 4 dB added when playing, 1.0084 is kept. Without a peak, −6.5 stays as it is.
        std::optional<float> gain;
    } cases[] = {
        {{{"----:com.apple.iTunes:iTunNORM", " 000001F4 000001F4 00000000 00000000"}}, 3.0103f},
        {{{"----:com.apple.iTunes:replaygain_track_gain", "-6.50 dB"}}, -6.5f},
        {{{"----:com.apple.iTunes:REPLAYGAIN_TRACK_GAIN", "+2.00 dB"}, {"----:com.apple.iTunes:replaygain_track_peak", "0.5"}}, 1.0084f},
        // A ReplayGain value wins over Sound Check.
        {{{"----:com.apple.iTunes:iTunNORM", " 00002710 00002710"}, {"----:com.apple.iTunes:replaygain_track_gain", "-1 dB"}}, -1.0f},
        {{{"----:com.apple.iTunes:Other", "00002710 00002710"}}, std::nullopt},
    };
    int index = 0;
    for (const auto& c : cases) {
        // Each case gets its own copy in the shared folder, so atoms of one case cannot reach the
        // next.
        const QString file = QDir(folder_->path()).filePath(QStringLiteral("loud%1.m4a").arg(index++));
        ASSERT_TRUE(QFile::copy(path("aac.m4a"), file));
        {
            // The block closes TagLib's file before the reader opens the same path.
            TagLib::MP4::File mp4(QFile::encodeName(file).constData());
            ASSERT_TRUE(mp4.isValid());
            for (const auto& [atom, value] : c.atoms)
                mp4.tag()->setItem(atom, TagLib::MP4::Item(TagLib::StringList(TagLib::String(value))));
            // setItem changes the tag in memory; nothing reaches the file before this save.
            ASSERT_TRUE(mp4.save());
        }
        const SongDataContainer record = readSongData(file);
        if (c.gain) {
            ASSERT_TRUE(record.normalizationGainDb.has_value()) << file.toStdString();
            EXPECT_NEAR(*record.normalizationGainDb, *c.gain, 1e-3);
        } else {
            EXPECT_FALSE(record.normalizationGainDb.has_value());
        }
    }
}

TEST(SongDataTags, TagDictionaryRules)
{
    // The path need not exist: the rules work on the dictionary alone.
    SongDataContainer record(QUrl::fromLocalFile("/music/a.flac"));
    // The map is sorted by key, so LYRICS:DEU comes before LYRICS:ENG whatever the order written
    // here.
    applyTagDictionary({{"TITLE", ""},
                        {"TRACKNUMBER", "A1"},
                        {"DISCNUMBER", "2/3"},
                        {"COMPILATION", "true"},
                        {"YEAR", "1999"},
                        {"LYRICS:ENG", "english"},
                        {"LYRICS:DEU", "deutsch"},
                        {"COMMENT:ITUNNORM", " 000001F4 000001F4"},
                        {"DATE", "2004-05-06T07:08:09+0100"}},
                       record);
    // An empty title is taken as it is at this step; the file name stands in only when a whole
    // file is read.
    EXPECT_EQ(record.title, "");
    // "A1" does not start with a number, so it counts as no number and not as 1.
    EXPECT_EQ(record.albumTrackNumber, TagValues::noNumber);
    EXPECT_EQ(record.discNumber, 2);
    EXPECT_EQ(record.discCount, 3);
    EXPECT_FALSE(record.partOfCompilation);
    // The YEAR tag wins over the year 2004 in DATE.
    EXPECT_EQ(record.yearReleased, 1999);
    // The first lyrics in key order are taken; the second language neither replaces them nor is
    // added.
    EXPECT_EQ(record.plainLyrics, "deutsch");
    ASSERT_TRUE(record.normalizationGainDb.has_value());
    EXPECT_NEAR(*record.normalizationGainDb, 3.01f, 0.01f);
    ASSERT_TRUE(record.dateReleased.has_value());
    // The offset is one hour ahead of UTC, so 07:08:09 becomes 06:08:09.
    EXPECT_EQ(record.dateReleased->toUTC(), QDateTime(QDate(2004, 5, 6), QTime(6, 8, 9), Qt::UTC));

    SongDataContainer gained(QUrl::fromLocalFile("/music/b.flac"));
    // The Sound Check value would give −10 dB, so the result shows which tag wins. COMPILATION is
    // "1" here, the form that counts as yes. YEAR is "0", which counts as no year and lets DATE
    // supply it.
    applyTagDictionary({{"REPLAYGAIN_TRACK_GAIN", "-3 dB"}, {"ITUNNORM", "00002710 0"}, {"COMPILATION", "1"},
                        {"DATE", "1987"}, {"YEAR", "0"}},
                       gained);
    EXPECT_FLOAT_EQ(*gained.normalizationGainDb, -3.0f); // as the file holds it
    EXPECT_TRUE(gained.partOfCompilation);
    EXPECT_EQ(gained.yearReleased, 1987);
    EXPECT_FALSE(gained.dateReleased.has_value()) << "a year alone is no date";

    // A day without a year tag still gives the year.
    SongDataContainer dated(QUrl::fromLocalFile("/music/c.flac"));
    applyTagDictionary({{"DATE", "2001-05-12"}, {"YEAR", "0"}}, dated);
    EXPECT_EQ(dated.yearReleased, 2001);
    ASSERT_TRUE(dated.dateReleased.has_value());
    // The day is compared in local time, since the same moment in UTC can fall on the day before
    // or after.
    EXPECT_EQ(dated.dateReleased->toLocalTime().date(), QDate(2001, 5, 12));
}

// Totals in tags of their own, either spelling, beside numbers without "/m"; a "n/m" total comes first.
TEST(SongDataTags, SeparateTotalsGiveTheDiscAndTrackCounts)
{
    // Tags go in and the two totals come out; the name labels a failing case through the trace.
    struct Case {
        const char* name;
        QVariantMap tags;
        qint64 trackCount;
        qint64 discCount;
    };
    // A total is kept even when the number beside it is missing, and a total that is no number,
    // such as "none", leaves the marker. In the case with both forms, 9 and 3 from "1/9" and "1/3"
    // win over 12 and 2.
    const std::vector<Case> cases{
        {"TOTALDISCS and TOTALTRACKS", {{"TRACKNUMBER", "1"}, {"DISCNUMBER", "1"}, {"TOTALTRACKS", "3"}, {"TOTALDISCS", "2"}}, 3, 2},
        {"DISCTOTAL and TRACKTOTAL", {{"TRACKNUMBER", "2"}, {"DISCNUMBER", "2"}, {"TRACKTOTAL", "12"}, {"DISCTOTAL", "2"}}, 12, 2},
        {"a total without a number", {{"TOTALDISCS", "2"}}, TagValues::noNumber, 2},
        {"n/m wins", {{"TRACKNUMBER", "1/9"}, {"DISCNUMBER", "1/3"}, {"TRACKTOTAL", "12"}, {"DISCTOTAL", "2"}}, 9, 3},
        {"no total", {{"TRACKNUMBER", "1"}, {"DISCNUMBER", "1"}, {"DISCTOTAL", "none"}}, TagValues::noNumber, TagValues::noNumber},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SongDataContainer record(QUrl::fromLocalFile("/music/a.flac"));
        applyTagDictionary(c.tags, record);
        EXPECT_EQ(record.albumTrackCount, c.trackCount);
        EXPECT_EQ(record.discCount, c.discCount);
    }
}

// Files whose date tag holds a whole day (or a month), one per format and tag form: ID3v2.3 (TYER and
// TDAT), ID3v2.4 (TDRC), Vorbis comments, MP4 "©day", APE.
class ReleaseDateFiles : public ::testing::Test {
protected:
    // The day is what the reader should give: a date with just a month, such as "2001-05", counts
    // as the first of that month.
    struct Case {
        const char* fileName;
        const char* date;
        QDate day;
    };
    // The set-up and the test walk the same list, so a case added here is both encoded and
    // checked.
    static const std::vector<Case>& cases()
    {
        static const std::vector<Case> list{
            {"id3.mp3", "2001-05-12", QDate(2001, 5, 12)},   {"lossless.flac", "2001-05-12", QDate(2001, 5, 12)},
            {"aac.m4a", "2001-05-12", QDate(2001, 5, 12)},   {"vorbis.ogg", "2001-05-12", QDate(2001, 5, 12)},
            {"voice.opus", "2001-05-12", QDate(2001, 5, 12)}, {"pcm.aiff", "2001-05-12", QDate(2001, 5, 12)},
            {"pack.wv", "2001-05-12", QDate(2001, 5, 12)},    {"id3v24.mp3", "1999-12-31", QDate(1999, 12, 31)},
            {"month.flac", "2001-05", QDate(2001, 5, 1)},     {"month.m4a", "2001-05", QDate(2001, 5, 1)},
        };
        return list;
    }
    static void SetUpTestSuite()
    {
        folder_ = std::make_unique<QTemporaryDir>();
        for (const Case& c : cases()) {
            const QString name = QString::fromLatin1(c.fileName);
            // A case borrows the encoder settings of the known format with the same suffix, so
            // month.m4a is made like aac.m4a. A suffix that no known format has would leave the
            // settings empty.
            const QString suffix = QFileInfo(name).suffix();
            AudioFixtures::Format format{};
            for (const auto& known : AudioFixtures::formats())
                if (QFileInfo(QString::fromLatin1(known.fileName)).suffix() == suffix)
                    format = known;
            format.fileName = c.fileName;
            // Replaces the borrowed settings whole, which is why the codec is named again beside
            // the tag version.
            if (name == QLatin1String("id3v24.mp3"))
                format.encoder = QStringList{"-c:a", "libmp3lame", "-id3v2_version", "4"};
            // Must come after the replacement above, or the date would be thrown away with the old
            // settings.
            format.encoder << "-metadata" << (QStringLiteral("date=") + QString::fromLatin1(c.date));
            ASSERT_TRUE(AudioFixtures::make(folder_->path(), format)) << c.fileName;
        }
        TagLibWrapper::start();
    }
    static void TearDownTestSuite() { folder_.reset(); }

    static inline std::unique_ptr<QTemporaryDir> folder_;
};

TEST_F(ReleaseDateFiles, AWholeDateInAnyTagFormIsKeptToTheDayBesideTheYear)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.fileName);
        const SongDataContainer record = readSongData(QDir(folder_->path()).filePath(QString::fromLatin1(c.fileName)));
        // The year has to be filled from the date as well, since no separate year is given to the
        // encoder.
        EXPECT_EQ(record.yearReleased, c.day.year());
        ASSERT_TRUE(record.dateReleased.has_value());
        // A date without a zone is taken as a local day, so it is compared in local time; in UTC
        // it could shift to a neighbouring day.
        EXPECT_EQ(record.dateReleased->toLocalTime().date(), c.day);
    }
}

} // namespace
