#include "ToneFiles.h"

#include "Platform/Audio/RecordingAudioOutput.h"
#include "TolvaCore/Playback/Engine/GaplessTrimCache.h"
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

constexpr double hertz = 1000;
const std::int64_t pieceLengths[] = {57331, 40007, 61113};

// One continuous tone cut into three files of each format, made before any thread of this suite runs.
class GaplessPlaybackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir;
        std::int64_t first = 0;
        for (int i = 0; i < 3; ++i) {
            PlaybackTesting::writeTone(path("flac", i), "flac", first, pieceLengths[i], hertz);
            PlaybackTesting::writeTone(path("mp3", i), "libmp3lame", first, pieceLengths[i], hertz);
            PlaybackTesting::writeTone(path("m4a", i), "aac", first, pieceLengths[i], hertz);
            PlaybackTesting::writeTone(path("smpb.m4a", i), "aac", first, pieceLengths[i], hertz, 0.5, true);
            first += pieceLengths[i];
        }
        QFile corrupt(folder->filePath(QStringLiteral("corrupt.flac")));
        corrupt.open(QIODevice::WriteOnly);
        corrupt.write(QByteArray(4096, '\x5a'));
        corrupt.close();
        QFile truncated(folder->filePath(QStringLiteral("truncated.flac")));
        QFile whole(path("flac", 1));
        whole.open(QIODevice::ReadOnly);
        truncated.open(QIODevice::WriteOnly);
        truncated.write(whole.read(whole.size() / 2));
    }
    static void TearDownTestSuite() { delete folder; }

    static QString path(const char* extension, int piece)
    {
        return folder->filePath(QStringLiteral("piece%1.%2").arg(piece).arg(QString::fromLatin1(extension)));
    }
    static QString file(const char* name) { return folder->filePath(QString::fromLatin1(name)); }

    // Plays the files to their end through a recording output, never letting the output run dry.
    std::vector<float> play(const QStringList& paths, std::vector<PlaybackEngine::Failure>* failures = nullptr,
                            double startSeconds = 0)
    {
        auto output = std::make_unique<Platform::RecordingAudioOutput>();
        Platform::RecordingAudioOutput* recorder = output.get();
        PlaybackEngine engine(std::move(output));
        engine.openOutput();
        engine.setPaused(false);
        std::vector<PlaybackEngine::Item> items;
        for (const QString& p : paths)
            items.push_back(PlaybackEngine::Item{0, p, items.empty() ? startSeconds : 0, 0, true});
        engine.replaceItems(items);
        for (int guard = 0; guard < 200000; ++guard) {
            const auto events = engine.poll();
            if (failures)
                failures->insert(failures->end(), events.failures.begin(), events.failures.end());
            if (events.reachedEnd)
                break;
            if (engine.bufferedFrames() >= 1024 || engine.isDecoderIdle())
                recorder->pull(1024);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return recorder->samples();
    }

    // The worst RMS difference from the continuous tone (from its frame `first` on) over windows of
    // 1024 frames, and the frames of sound before the silence that follows the end.
    static std::pair<double, std::int64_t> compare(const std::vector<float>& samples, std::int64_t first = 0)
    {
        const auto frames = static_cast<std::int64_t>(samples.size() / 2);
        std::int64_t sound = frames;
        while (sound > 0 && samples[2 * (sound - 1)] == 0.0f && samples[2 * (sound - 1) + 1] == 0.0f)
            --sound;
        double worst = 0;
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
        return {worst, sound};
    }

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
    for (const char* format : {"mp3", "m4a", "smpb.m4a"}) {
        const auto [error, frames] = compare(play({path(format, 0), path(format, 1), path(format, 2)}));
        EXPECT_EQ(frames, pieceLengths[0] + pieceLengths[1] + pieceLengths[2]) << format;
        // A single missing or extra sample at a join would put the rest about 0.07 off the tone.
        EXPECT_LT(error, 0.02) << format;
    }
}

// Where the tone heard from frame 4096 on fits best, within 300 frames of where it should be: says how
// far a seek missed.
int bestLag(const std::vector<float>& samples, std::int64_t first)
{
    int best = 0;
    double bestError = 1e9;
    if (samples.size() < 2 * 6144)
        return best;
    for (int lag = -300; lag <= 300; ++lag) {
        double sum = 0;
        for (std::int64_t n = 4096; n < 6144; ++n) {
            const double d = samples[2 * n] - toneSample(first + n + lag, hertz);
            sum += d * d;
        }
        if (sum < bestError) {
            bestError = sum;
            best = lag;
        }
    }
    return best;
}

TEST_F(GaplessPlaybackTest, ASeekLandsOnItsSample)
{
    struct Case {
        const char* format;
        double seconds;
        double tolerance;
    };
    for (const Case& c : {Case{"flac", 0.5, 1e-3}, Case{"mp3", 0.5, 0.02}, Case{"m4a", 0.5, 0.02},
                          Case{"mp3", 0.01, 0.02}, Case{"m4a", 0.7, 0.02}, Case{"smpb.m4a", 0.5, 0.02}}) {
        const auto skipped = static_cast<std::int64_t>(std::llround(c.seconds * 44100));
        const auto heard = play({path(c.format, 1)}, nullptr, c.seconds);
        const int lag = bestLag(heard, pieceLengths[0] + skipped);
        const auto [error, frames] = compare(heard, pieceLengths[0] + skipped);
        EXPECT_EQ(frames, pieceLengths[1] - skipped) << c.format << " " << c.seconds;
        EXPECT_LT(error, c.tolerance) << c.format << " " << c.seconds << " off by " << lag;
    }
}

TEST_F(GaplessPlaybackTest, MissingAndCorruptFilesAreSkippedWithAnErrorAndPlaybackGoesOn)
{
    std::vector<PlaybackEngine::Failure> failures;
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
    EXPECT_TRUE(failures.empty());
    EXPECT_GT(samples.size(), 2u * 1000);
}

TEST_F(GaplessPlaybackTest, FilesThatDeclareTheirPaddingNeedNoSilenceScan)
{
    GaplessTrimCache trims;
    const auto mp3 = trims.trimFor(path("mp3", 0), 1.3);
    ASSERT_TRUE(mp3);
    EXPECT_EQ(mp3->source, GaplessTrim::Source::packetTable);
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
    const Case cases[] = {{0.004, 10, 44100, false}, {0.005, 10, 44100, true}, {1.0, 10, 44100, true},
                          {1.01, 10, 44100, false},  {0.5, 0.5, 44100, false}, {0.5, 10, 0, false}};
    for (const auto& c : cases)
        EXPECT_EQ(GaplessTrim::fromTailSilence(c.tail, c.duration, c.rate).has_value(), c.trimmed) << c.tail;
    const auto trim = *GaplessTrim::fromTailSilence(0.5, 10, 44100);
    EXPECT_EQ(*trim.endFrame, 9.5 * 44100);
    EXPECT_EQ(trim.source, GaplessTrim::Source::silenceDetection);
}

} // namespace
