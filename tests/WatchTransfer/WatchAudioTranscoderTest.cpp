// Songs for the watch: lossless files become tagged AAC, others copied as they are, failures leave nothing.
#include "TolvaKernel/Watch/WatchWireNames.h"
#include "WatchTransfer/Audio/WatchAudioTranscoder.h"

#include "Support/ChildProcess.h"
#include "Support/TestMedia.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cmath>
#include <limits>

using namespace Tolva;
using ErrorCode = WatchAudioTranscoder::ErrorCode;

namespace {

// Audio files are made in a temporary folder, staged for the watch, and the results are opened
// with libavformat or compared byte by byte. The tests fix the name, codec, length and tags of a
// staged file, the error code of each failure, and that no partial file remains. A separate table
// checks the size estimate, which needs only a song record and no file.
struct MediaFacts {
    AVCodecID codec = AV_CODEC_ID_NONE;
    double seconds = 0;
    QString title, artist, album;
};

// Reads the facts back with libavformat, independently of the code under test. A file that cannot
// be opened gives the default facts, so the codec check fails instead of the test crashing.
MediaFacts factsOf(const QString& path)
{
    MediaFacts facts;
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return facts;
    avformat_find_stream_info(context, nullptr);
    if (context->nb_streams > 0)
        facts.codec = context->streams[0]->codecpar->codec_id;
    // The container's duration is counted in units of AV_TIME_BASE, a millionth of a second.
    facts.seconds = double(context->duration) / AV_TIME_BASE;
    const auto tag = [&](const char* key) {
        const AVDictionaryEntry* entry = av_dict_get(context->metadata, key, nullptr, 0);
        // A missing tag yields no entry, which becomes an empty title, artist or album.
        return entry ? QString::fromUtf8(entry->value) : QString();
    };
    facts.title = tag("title");
    facts.artist = tag("artist");
    facts.album = tag("album");
    avformat_close_input(&context);
    return facts;
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The titles begin with "Record" so that a tag taken from the record can be told from one that was
// already in the source file.
SongRecord songWithID(const QString& id)
{
    SongRecord song;
    song.id = id;
    song.title = QStringLiteral("Record Title");
    song.artistName = QStringLiteral("Record Artist");
    song.albumTitle = QStringLiteral("Record Album");
    return song;
}

class WatchAudioTranscoderTest : public ::testing::Test {
protected:
    // Two seconds of a tone, stereo, made by ffmpeg with the given extra arguments.
    QString make(const QString& name, const QStringList& extra = {})
    {
        const QString path = folder.filePath(name);
        QStringList arguments{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                              QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("sine=frequency=440:duration=2:sample_rate=44100"),
                              QStringLiteral("-ac"), QStringLiteral("2")};
        // The extra arguments stand after the input and before the output path, so ffmpeg applies
        // them to the file it writes.
        arguments += extra;
        arguments << path;
        EXPECT_TRUE(TestSupport::runProgram(QStringLiteral("ffmpeg"), arguments)) << qPrintable(name);
        return path;
    }
    // A plain tone of the build's, for a case where any file of the format does.
    QString plain(const QString& name)
    {
        const QString path = folder.filePath(name);
        EXPECT_TRUE(TestMedia::copyPlainTone(path)) << qPrintable(name);
        return path;
    }
    // The folder is not created here: staging has to make it, and a missing source must not.
    QString staging() const { return folder.filePath(QStringLiteral("staging")); }

    QTemporaryDir folder;
};

} // namespace

TEST_F(WatchAudioTranscoderTest, LosslessFilesBecomeTaggedAacWithTheirDuration)
{
    // The FLAC carries its own title, which wins over the record's; the other two have none and
    // take the record's. The id "Song.FLAC" also shows that the extension is matched without
    // regard to case.
    const struct {
        const char* id;
        const char* name;
        QStringList extra;
        const char* title; // what the staged file's title must be
    } cases[] = {
        {"Song.FLAC", "song.flac", {QStringLiteral("-metadata"), QStringLiteral("title=Tagged Title")}, "Tagged Title"},
        {"song.wav", "song.wav", {}, "Record Title"},
        {"song.aiff", "song.aiff", {}, "Record Title"},
    };
    for (const auto& c : cases) {
        const QString source = make(QString::fromUtf8(c.name), c.extra);
        const auto staged = WatchAudioTranscoder::stage(songWithID(QString::fromUtf8(c.id)), source, staging());
        EXPECT_EQ(staged.wireFilename, WatchWireNames::wireFilename(QString::fromUtf8(c.id)));
        EXPECT_TRUE(staged.wireFilename.endsWith(QLatin1String(".m4a")));
        EXPECT_EQ(staged.path, QDir(staging()).filePath(staged.wireFilename));
        const MediaFacts facts = factsOf(staged.path);
        EXPECT_EQ(facts.codec, AV_CODEC_ID_AAC) << c.id;
        // AAC is coded in whole frames, so the length may differ slightly from two seconds.
        EXPECT_NEAR(facts.seconds, 2.0, 0.1) << c.id;
        EXPECT_EQ(facts.title, QString::fromUtf8(c.title)) << c.id;
        EXPECT_EQ(facts.artist, QStringLiteral("Record Artist")) << c.id;
        EXPECT_EQ(facts.album, QStringLiteral("Record Album")) << c.id;
    }
    // Nothing but the staged files: no temporary left behind.
    EXPECT_EQ(QDir(staging()).entryList(QDir::Files).size(), 3);
}

TEST_F(WatchAudioTranscoderTest, OtherFilesAreCopiedByteForByte)
{
    const QString mp3 = plain(QStringLiteral("song.mp3"));
    const auto staged = WatchAudioTranscoder::stage(songWithID(QStringLiteral("a/song.mp3")), mp3, staging());
    EXPECT_TRUE(staged.wireFilename.endsWith(QLatin1String(".mp3")));
    // Equal bytes also mean that the record's tags are not written into a copied file.
    EXPECT_EQ(bytesOf(staged.path), bytesOf(mp3));

    // Staging again replaces the staged file; an id without extension travels as ".dat".
    const auto again = WatchAudioTranscoder::stage(songWithID(QStringLiteral("a/song.mp3")), mp3, staging());
    EXPECT_EQ(again.path, staged.path);
    const auto bare = WatchAudioTranscoder::stage(songWithID(QStringLiteral("noextension")), mp3, staging());
    EXPECT_TRUE(bare.wireFilename.endsWith(QLatin1String(".dat")));
    // Three stagings leave two files: the two for "a/song.mp3" share one name, and the id without
    // extension has the other.
    EXPECT_EQ(QDir(staging()).entryList(QDir::Files).size(), 2);
}

TEST_F(WatchAudioTranscoderTest, FailuresLeaveNothingStaged)
{
    // Turns a thrown error into its code. When staging succeeds the result is empty, which equals
    // no code, so an unexpected success fails the comparison.
    const auto failure = [&](const SongRecord& song, const QString& source, const std::atomic<bool>* cancel) {
        try {
            WatchAudioTranscoder::stage(song, source, staging(), cancel);
        } catch (const WatchAudioTranscoder::Error& error) {
            return std::optional(error.code());
        }
        return std::optional<ErrorCode>();
    };
    EXPECT_EQ(failure(songWithID(QStringLiteral("x.flac")), folder.filePath(QStringLiteral("absent.flac")), nullptr),
              ErrorCode::sourceMissing);
    // The missing source is found before the staging folder is made.
    EXPECT_FALSE(QFileInfo::exists(staging()));

    const QString notAudio = folder.filePath(QStringLiteral("text.flac"));
    QFile file(notAudio);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is no audio at all");
    file.close();
    // The extension promises FLAC, but the content cannot be read as audio, so the error comes
    // from the file itself and not from its name.
    EXPECT_EQ(failure(songWithID(QStringLiteral("x.flac")), notAudio, nullptr), ErrorCode::presetUnavailable);

    // The flag is already set when staging begins, so the outcome does not depend on timing.
    const std::atomic<bool> cancelled{true};
    EXPECT_EQ(failure(songWithID(QStringLiteral("x.flac")), plain(QStringLiteral("song.flac")), &cancelled),
              ErrorCode::cancelled);
    EXPECT_TRUE(QDir(staging()).entryList(QDir::Files).isEmpty());
}

TEST(WatchAudioTranscoderEstimate, SizesFromDurationFileSizeOrBitRate)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Lossless songs are estimated at 32,000 bytes a second whatever their own size or bit rate:
    // 240 s give 7,680,000. Others use the file size if known, else the bit rate: 200 s at 128
    // kbit/s are 200 * 128,000 / 8 = 3,200,000 bytes. A bit rate of 0 counts as unknown and falls
    // back to the lossless rate, 6,400,000. A negative or NaN duration gives 0 when the duration
    // is needed.
    const struct {
        const char* id;
        double duration;
        std::optional<qint64> fileSize;
        std::optional<qint64> bitrate;
        qint64 expected;
    } cases[] = {
        {"a.flac", 240, 99, 99, 7'680'000},
        {"a.mp3", 240, 5'000'000, 128, 5'000'000},
        {"a.mp3", 200, std::nullopt, 128, 3'200'000},
        {"a.mp3", 200, std::nullopt, 0, 6'400'000},
        {"a.mp3", 200, std::nullopt, std::nullopt, 6'400'000},
        {"a.mp3", -5, std::nullopt, 128, 0},
        {"a.mp3", nan, std::nullopt, std::nullopt, 0},
        {"a.wav", nan, 5, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SongRecord song;
        song.id = QString::fromUtf8(c.id);
        song.playbackDuration = c.duration;
        song.fileSize = c.fileSize;
        song.bitrate = c.bitrate;
        EXPECT_EQ(WatchAudioTranscoder::estimatedTransferSize(song), c.expected) << c.id << " " << c.duration;
    }
}
