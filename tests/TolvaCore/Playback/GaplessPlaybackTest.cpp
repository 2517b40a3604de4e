// Cuts of one recording join without a gap or slip in every format, to the sample where the format allows.
#include "ToneFiles.h"

#include "Support/ChildProcess.h"

#include "Platform/Audio/RecordingAudioOutput.h"
#include "TolvaCore/Playback/Audio/LoudnessMeter.h"
#include "TolvaCore/Playback/Engine/GaplessTrim.h"
#include "TolvaCore/Playback/Engine/GaplessTrimCache.h"
#include "TolvaCore/Playback/Engine/Mp4Gapless.h"
#include "TolvaCore/Playback/Engine/PlaybackEngine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

using namespace Tolva;
using PlaybackTesting::toneSample;

namespace {

// One frame of this tone is about 0.14 radians, so a slip of a single frame shows clearly. The
// tone repeats every 44.1 frames, which makes long slips harder to tell; the sweep is there for
// those.
constexpr double hertz = 1000;
// None of these is a multiple of the 1024 frames of an AAC packet or the 1152 of an MP3 frame, so
// the lossy encoders have to pad and the player has to cut the padding off.
const std::int64_t pieceLengths[] = {57331, 40007, 61113};
const std::int64_t sweepCuts[] = {57331, 40007, 66369}; // 163,707 frames in all

// How ffmpeg's own tool writes an M4A by default (the movie's timescale in milliseconds), with the
// timescale of the samples, and with no edit list (only the 'roll' sample group tells the delay).
struct SweepSetting {
    const char* name;
    // Added to the ffmpeg command just before the output file; the name above becomes part of that
    // file's name.
    std::vector<const char*> options;
};
const SweepSetting sweepSettings[] = {{"default", {}}, {"timescale44100", {"-movie_timescale", "44100"}},
                                      {"roll", {"-use_editlist", "0"}}};

// One continuous tone cut into three files of each format, made before any thread of this suite runs.
class GaplessPlaybackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir;
        // Where the next piece starts in the tone: 0, 57331, then 97338. Starting each piece at 0
        // would break the phase at the joins.
        std::int64_t first = 0;
        for (int i = 0; i < 3; ++i) {
            PlaybackTesting::writeTone(path("flac", i), "flac", first, pieceLengths[i], hertz);
            PlaybackTesting::writeTone(path("mp3", i), "libmp3lame", first, pieceLengths[i], hertz);
            PlaybackTesting::writeTone(path("m4a", i), "aac", first, pieceLengths[i], hertz);
            // This set tells its padding through iTunSMPB, which the box test below expects as its
            // source.
            PlaybackTesting::writeTone(path("smpb.m4a", i), "aac", first, pieceLengths[i], hertz, 0.5, true);
            first += pieceLengths[i];
        }
        // One sine sweep, cut into three songs by ffmpeg's own tool and its AAC encoder at default settings.
        ASSERT_TRUE(TestSupport::runProgram(QStringLiteral("sox"),
                                            {"-r", "44100", "-c", "2", "-n", "-b", "16", file("sweep.wav"), "synth",
                                             "163707s", "sine", "100-8000", "vol", "0.5"}));
        for (const SweepSetting& setting : sweepSettings) {
            std::int64_t start = 0;
            for (int i = 0; i < 3; ++i) {
                // The end sample is exclusive, so the second cut takes frames 57331 up to but not
                // including 97338 and the third starts right there. Resetting the timestamps lets
                // each cut begin at time zero.
                QStringList arguments{"-loglevel", "error", "-i", file("sweep.wav"), "-af",
                                      QStringLiteral("atrim=start_sample=%1:end_sample=%2,asetpts=PTS-STARTPTS")
                                          .arg(start)
                                          .arg(start + sweepCuts[i]),
                                      "-c:a", "aac"};
                for (const char* option : setting.options)
                    arguments << QString::fromLatin1(option);
                ASSERT_TRUE(TestSupport::runProgram(QStringLiteral("ffmpeg"), arguments << sweepCut(setting.name, i)));
                start += sweepCuts[i];
            }
        }
        // A mono song and its dual-mono stereo copy.
        ASSERT_TRUE(TestSupport::runProgram(QStringLiteral("sox"), {"-r", "44100", "-c", "1", "-n", "-b", "16", file("mono.flac"),
                                                                   "synth", "3", "sine", "440", "vol", "0.3"}));
        // Puts the one channel into both sides unchanged.
        ASSERT_TRUE(TestSupport::runProgram(QStringLiteral("sox"), {file("mono.flac"), file("dualmono.flac"), "remix", "1", "1"}));
        QFile corrupt(folder->filePath(QStringLiteral("corrupt.flac")));
        corrupt.open(QIODevice::WriteOnly);
        // One byte repeated, with no FLAC header to find.
        corrupt.write(QByteArray(4096, '\x5a'));
        corrupt.close();
        QFile truncated(folder->filePath(QStringLiteral("truncated.flac")));
        QFile whole(path("flac", 1));
        whole.open(QIODevice::ReadOnly);
        truncated.open(QIODevice::WriteOnly);
        // The first half of a good file: its header is whole, but the audio stops early.
        truncated.write(whole.read(whole.size() / 2));
    }
    static void TearDownTestSuite() { delete folder; }

    static QString path(const char* extension, int piece)
    {
        return folder->filePath(QStringLiteral("piece%1.%2").arg(piece).arg(QString::fromLatin1(extension)));
    }
    static QString file(const char* name) { return folder->filePath(QString::fromLatin1(name)); }
    static QString sweepCut(const char* setting, int piece)
    {
        return folder->filePath(QStringLiteral("sweep-%1-%2.m4a").arg(QLatin1String(setting)).arg(piece));
    }

    // Plays the files to their end through a recording output, never letting the output run dry.
    std::vector<float> play(const QStringList& paths, std::vector<PlaybackEngine::Failure>* failures = nullptr,
                            double startSeconds = 0)
    {
        auto output = std::make_unique<Platform::RecordingAudioOutput>();
        // The engine takes ownership of the output, so this pointer is good only while the engine
        // lives. The samples are copied out before the engine goes.
        Platform::RecordingAudioOutput* recorder = output.get();
        PlaybackEngine engine(std::move(output));
        engine.openOutput();
        engine.setPaused(false);
        std::vector<PlaybackEngine::Item> items;
        // Only the first file starts at startSeconds; the list is no longer empty when the later
        // ones are added, so they start at 0.
        for (const QString& p : paths)
            items.push_back(PlaybackEngine::Item{0, p, items.empty() ? startSeconds : 0, 0, true});
        engine.replaceItems(items);
        // Bounded, so that an engine that never reports its end cannot hang the test.
        for (int guard = 0; guard < 200000; ++guard) {
            const auto events = engine.poll();
            if (failures)
                failures->insert(failures->end(), events.failures.begin(), events.failures.end());
            if (events.reachedEnd)
                break;
            // Pulling from a ring with fewer than 1024 frames would record silence that looks like
            // a gap. A short pull is right only when the decoder is idle and nothing more will
            // come.
            if (engine.bufferedFrames() >= 1024 || engine.isDecoderIdle())
                recorder->pull(1024);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return recorder->samples();
    }

    // The frames before the silence that follows the end.
    static std::int64_t soundingFrames(const std::vector<float>& samples)
    {
        auto frames = static_cast<std::int64_t>(samples.size() / 2);
        // Walks back over frames that are exactly zero in both channels, down to 0 for an empty
        // recording. Music that itself ends in exact zeros would be counted short.
        while (frames > 0 && samples[2 * (frames - 1)] == 0.0f && samples[2 * (frames - 1) + 1] == 0.0f)
            --frames;
        return frames;
    }

    // The worst RMS difference from the continuous tone (from its frame `first` on) over windows of
    // 1024 frames, and the frames of sound before the silence that follows the end.
    static std::pair<double, std::int64_t> compare(const std::vector<float>& samples, std::int64_t first = 0)
    {
        const std::int64_t sound = soundingFrames(samples);
        double worst = 0;
        // Short windows keep one bad join from being averaged away over the whole recording. For
        // 2500 frames they hold 1024, 1024 and 452, which is why the sum is divided by the
        // window's real length.
        for (std::int64_t start = 0; start < sound; start += 1024) {
            double sum = 0;
            const std::int64_t end = std::min(sound, start + 1024);
            for (std::int64_t n = start; n < end; ++n)
                for (int c = 0; c < 2; ++c) {
                    const double d = samples[2 * n + c] - toneSample(first + n, hertz);
                    sum += d * d;
                }
            worst = std::max(worst, std::sqrt(sum / (2.0 * (end - start))));
        }
        // With no sound at all the error is 0, so callers have to check the frame count as well.
        return {worst, sound};
    }

    // Made once for the whole suite and deleted in TearDownTestSuite, as encoding the files for
    // each test would be slow.
    static inline QTemporaryDir* folder = nullptr;
};

TEST_F(GaplessPlaybackTest, FlacPiecesJoinExactlyToTheSample)
{
    const auto [error, frames] = compare(play({path("flac", 0), path("flac", 1), path("flac", 2)}));
    EXPECT_EQ(frames, pieceLengths[0] + pieceLengths[1] + pieceLengths[2]);
    EXPECT_LT(error, 1e-3); // 16-bit rounding only
}

TEST_F(GaplessPlaybackTest, LossyPiecesJoinWithoutAGapOrASlip)
{
    // Each format tells its padding in its own way, so the exact frame count has to hold for each
    // of them.
    for (const char* format : {"mp3", "m4a", "smpb.m4a"}) {
        const auto [error, frames] = compare(play({path(format, 0), path(format, 1), path(format, 2)}));
        EXPECT_EQ(frames, pieceLengths[0] + pieceLengths[1] + pieceLengths[2]) << format;
        // A single missing or extra sample at a join would put the rest about 0.07 off the tone.
        EXPECT_LT(error, 0.02) << format;
    }
}

// The lag within ±reach whose error is least.
template <typename Error>
int lagOfLeastError(int reach, Error error)
{
    int best = 0;
    double bestError = 1e300;
    // Tries 2 * reach + 1 lags. The comparison is strict, so of equal errors the most negative lag
    // wins.
    for (int lag = -reach; lag <= reach; ++lag)
        if (const double e = error(lag); e < bestError) {
            bestError = e;
            best = lag;
        }
    return best;
}

// How far the music heard from `at` on lies from where it belongs in `original` (frames; 0 when exact):
// the lag within ±100 frames that fits 2048 frames best. A sweep fits at one lag only.
int joinOffset(const std::vector<float>& heard, const std::vector<float>& original, std::int64_t at)
{
    return lagOfLeastError(100, [&](int lag) {
        double sum = 0;
        // Starts 512 frames after the join, so even a lag of -100 at frame 0 reads from frame 412
        // and the index stays positive.
        for (std::int64_t n = at + 512; n < at + 2560; ++n)
            for (int c = 0; c < 2; ++c) {
                const std::size_t h = std::size_t(2 * n + c), o = std::size_t(2 * (n + lag) + c);
                // Frames past either end count as silence. If three frames were lost before the
                // join, heard frame n holds original frame n + 3, so the best lag is 3.
                const double d = (h < heard.size() ? heard[h] : 0.0f) - (o < original.size() ? original[o] : 0.0f);
                sum += d * d;
            }
        return sum;
    });
}

TEST_F(GaplessPlaybackTest, AacCutsOfOneSweepJoinOnTheirSamplesWhateverTheTimescale)
{
    const auto sounding = soundingFrames;
    // The uncut sweep goes through the same engine, so the comparison shows only what cutting and
    // encoding changed.
    const auto original = play({file("sweep.wav")});
    ASSERT_EQ(sounding(original), 163707);
    for (const SweepSetting& setting : sweepSettings) {
        const auto heard = play({sweepCut(setting.name, 0), sweepCut(setting.name, 1), sweepCut(setting.name, 2)});
        EXPECT_EQ(sounding(heard), 163707) << setting.name;
        // Frame 0 is no join, but checks that the encoder's priming is cut from the first song;
        // the others are 57331 and 97338.
        const std::int64_t joins[] = {0, sweepCuts[0], sweepCuts[0] + sweepCuts[1]};
        for (const std::int64_t join : joins)
            EXPECT_EQ(joinOffset(heard, original, join), 0) << setting.name << " at frame " << join;
        // A slip of one frame at 8 kHz differs by about 0.5; the encoder's own error is far smaller.
        double largest = 0;
        // Compares single samples of both channels, hence the factor 2, and stops at the shorter
        // recording.
        for (std::int64_t n = 0; n < std::min<std::int64_t>(sounding(heard), 163707) * 2; ++n)
            largest = std::max(largest, double(std::fabs(heard[std::size_t(n)] - original[std::size_t(n)])));
        EXPECT_LT(largest, 0.2) << setting.name;
    }
}

TEST_F(GaplessPlaybackTest, AMonoSongPlaysAsLoudAsItsDualMonoStereoCopy)
{
    const auto mono = play({file("mono.flac")});
    const auto stereo = play({file("dualmono.flac")});
    // The loop below uses one index for both recordings, so their sizes have to match first.
    ASSERT_EQ(mono.size(), stereo.size());
    auto loudness = [](const std::vector<float>& heard) {
        LoudnessMeter meter(44100, 2);
        meter.process(heard.data(), static_cast<int>(heard.size() / 2), 2);
        return meter.integratedLoudness().value_or(-70.0f);
    };
    EXPECT_NEAR(loudness(mono), loudness(stereo), 0.01);
    double largest = 0;
    for (std::size_t i = 0; i < mono.size(); ++i)
        largest = std::max(largest, double(std::fabs(mono[i] - stereo[i])));
    // Spreading mono over two channels must not lower it: a 3 dB pan loss would be far above this
    // limit.
    EXPECT_LT(largest, 1e-4);
}

TEST_F(GaplessPlaybackTest, Mp4BoxesTellWhereTheMusicLies)
{
    using Source = Mp4TrackGapless::Source;
    struct Case {
        QString path;
        Source source;
        // In the last case 1024 + 57331 = 58355 frames fill 57 packets, or 58368 frames, which
        // leaves a remainder of 13.
        std::int64_t priming, valid, remainder;
    };
    // ffmpeg's encoder primes 1024 frames; with them 40,007 frames fill 41 packets of 1024 less 953.
    const Case cases[] = {{sweepCut("default", 1), Source::editList, 1024, 40007, 953},
                          {sweepCut("timescale44100", 1), Source::editList, 1024, 40007, 953},
                          {sweepCut("roll", 1), Source::rollGroup, 1024, 40007, 953},
                          {path("smpb.m4a", 0), Source::iTunSMPB, 1024, 57331, 13}};
    for (const Case& c : cases) {
        const auto tracks = readMp4Gapless(c.path);
        ASSERT_EQ(tracks.size(), 1u) << c.path.toStdString();
        EXPECT_EQ(tracks[0].source, c.source) << c.path.toStdString();
        // This is the track's own timescale, which stays at 44100 even where the movie counts in
        // milliseconds.
        EXPECT_EQ(tracks[0].timescale, 44100u) << c.path.toStdString();
        EXPECT_EQ(tracks[0].priming, c.priming) << c.path.toStdString();
        // 40007 frames last about 907.19 ms, which a duration in whole milliseconds cannot hold,
        // yet the count has to come out exact in the default file too.
        EXPECT_EQ(tracks[0].validFrames, c.valid) << c.path.toStdString();
        EXPECT_EQ(tracks[0].remainder, c.remainder) << c.path.toStdString();
    }
}

TEST_F(GaplessPlaybackTest, ADamagedOrMissingMp4HeaderIsAnErrorNotACrash)
{
    QFile whole(sweepCut("default", 0));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    // A box starts with four bytes of size and then its type, so the box begins four bytes before
    // the text. When the text is not found the result is negative and the check below stops the
    // test.
    const qsizetype moov = bytes.indexOf("moov") - 4;
    ASSERT_GT(moov, 0);
    // The movie header claims more than the file holds; its inner boxes, cut short, are damage too.
    QByteArray longer = bytes;
    // The size is big-endian, so this top byte makes the box claim more than two billion bytes.
    longer[moov] = '\x7f';
    // Keeps just the eight bytes of size and type, so the box has lost its whole content.
    QByteArray cut = bytes.left(moov + 8);
    QByteArray inner = bytes.mid(moov + 8);
    // Here the box's content is handed over without its header, and the first box inside claims
    // too much.
    inner[0] = '\x7f';
    // Gives the error's code, or nothing when the read succeeds; an exception of another type
    // passes through and fails the test.
    auto failure = [](auto read) -> std::optional<Mp4GaplessErrorCode> {
        try {
            read();
        } catch (const Mp4GaplessError& error) {
            return error.code();
        }
        return std::nullopt;
    };
    for (const QByteArray& damaged : {longer, cut}) {
        QFile out(file("damaged.m4a"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(damaged);
        out.close();
        EXPECT_EQ(failure([&] { readMp4Gapless(file("damaged.m4a")); }), Mp4GaplessErrorCode::malformed);
    }
    EXPECT_EQ(failure([&] { parseMp4Gapless(inner); }), Mp4GaplessErrorCode::malformed);
    EXPECT_EQ(failure([&] { readMp4Gapless(path("flac", 0)); }), Mp4GaplessErrorCode::malformed); // not MP4 at all
    // A file that cannot be opened has a code of its own, apart from one that opens but makes no
    // sense.
    EXPECT_EQ(failure([&] { readMp4Gapless(file("nowhere.m4a")); }), Mp4GaplessErrorCode::unreadable);
}

// Where the tone heard from frame 4096 on fits best, within 300 frames of where it should be: says how
// far a seek missed.
int bestLag(const std::vector<float>& samples, std::int64_t first)
{
    // Too short to fill the window up to frame 6144. The 0 returned here means unknown, not exact,
    // and the frame count in the test shows the shortfall.
    if (samples.size() < 2 * 6144)
        return 0;
    return lagOfLeastError(300, [&](int lag) {
        double sum = 0;
        for (std::int64_t n = 4096; n < 6144; ++n) {
            // Compares the left channel only.
            const double d = samples[2 * n] - toneSample(first + n + lag, hertz);
            sum += d * d;
        }
        return sum;
    });
}

TEST_F(GaplessPlaybackTest, ASeekLandsOnItsSample)
{
    struct Case {
        const char* format;
        double seconds;
        double tolerance;
    };
    // 0.01 s is 441 frames, less than one MP3 frame of 1152, so that seek lands inside the first
    // packet and the padding at the start has to be cut as well.
    for (const Case& c : {Case{"flac", 0.5, 1e-3}, Case{"mp3", 0.5, 0.02}, Case{"m4a", 0.5, 0.02},
                          Case{"mp3", 0.01, 0.02}, Case{"m4a", 0.7, 0.02}, Case{"smpb.m4a", 0.5, 0.02}}) {
        // 0.5 s gives 22050 frames. The tone is then expected from 57331 + 22050 = 79381 on, with
        // 40007 - 22050 = 17957 frames left to play.
        const auto skipped = static_cast<std::int64_t>(std::llround(c.seconds * 44100));
        const auto heard = play({path(c.format, 1)}, nullptr, c.seconds);
        // Used only in the failure message, to show how far the seek missed.
        const int lag = bestLag(heard, pieceLengths[0] + skipped);
        const auto [error, frames] = compare(heard, pieceLengths[0] + skipped);
        EXPECT_EQ(frames, pieceLengths[1] - skipped) << c.format << " " << c.seconds;
        EXPECT_LT(error, c.tolerance) << c.format << " " << c.seconds << " off by " << lag;
    }
}

TEST_F(GaplessPlaybackTest, MissingAndCorruptFilesAreSkippedWithAnErrorAndPlaybackGoesOn)
{
    std::vector<PlaybackEngine::Failure> failures;
    // The two bad files lie between the first two pieces, so the join has to hold across them,
    // with no silence in their place.
    const auto samples =
        play({path("flac", 0), file("nowhere.flac"), file("corrupt.flac"), path("flac", 1), path("flac", 2)}, &failures);
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_FALSE(failures[0].message.isEmpty());
    const auto [error, frames] = compare(samples);
    EXPECT_EQ(frames, pieceLengths[0] + pieceLengths[1] + pieceLengths[2]);
    EXPECT_LT(error, 1e-3);
}

TEST_F(GaplessPlaybackTest, ATruncatedFilePlaysWhatItHolds)
{
    std::vector<PlaybackEngine::Failure> failures;
    const auto samples = play({file("truncated.flac")}, &failures);
    // Audio that ends early is not reported as a failure, unlike a file that cannot be opened or
    // recognised.
    EXPECT_TRUE(failures.empty());
    // At least a thousand frames of two samples each, so the part that can be read is really
    // played.
    EXPECT_GT(samples.size(), 2u * 1000);
}

TEST_F(GaplessPlaybackTest, FilesThatDeclareTheirPaddingNeedNoSilenceScan)
{
    GaplessTrimCache trims;
    // The second argument matches the song's length in seconds: 57331 / 44100 is about 1.3.
    const auto mp3 = trims.trimFor(path("mp3", 0), 1.3);
    ASSERT_TRUE(mp3);
    EXPECT_EQ(mp3->source, GaplessTrim::Source::packetTable);
    // For the MP3 the trim leaves the end frame unset, while the M4A files below give it to the
    // exact frame.
    EXPECT_FALSE(mp3->endFrame);
    EXPECT_FALSE(trims.trimFor(path("flac", 0), 1.3)); // lossless: nothing to trim
    for (const char* m4a : {"m4a", "smpb.m4a"}) {
        const auto trim = trims.trimFor(path(m4a, 0), 1.3);
        ASSERT_TRUE(trim) << m4a;
        EXPECT_EQ(trim->source, GaplessTrim::Source::packetTable) << m4a;
        EXPECT_EQ(trim->endFrame, pieceLengths[0]) << m4a;
    }
}

TEST(GaplessTrimTest, TailSilenceRules)
{
    struct Case {
        double tail, duration, rate;
        bool trimmed;
    };
    // Silence counts from 0.005 s up to 1 s, both included. A tail as long as the song itself is
    // left alone, as trimming would leave nothing, and so is a rate of 0.
    const Case cases[] = {{0.004, 10, 44100, false}, {0.005, 10, 44100, true}, {1.0, 10, 44100, true},
                          {1.01, 10, 44100, false},  {0.5, 0.5, 44100, false}, {0.5, 10, 0, false}};
    for (const auto& c : cases)
        EXPECT_EQ(GaplessTrim::fromTailSilence(c.tail, c.duration, c.rate).has_value(), c.trimmed) << c.tail;
    const auto trim = *GaplessTrim::fromTailSilence(0.5, 10, 44100);
    // The end frame is the length without the tail: (10 - 0.5) * 44100 = 418950.
    EXPECT_EQ(*trim.endFrame, 9.5 * 44100);
    EXPECT_EQ(trim.source, GaplessTrim::Source::silenceDetection);
}

} // namespace
