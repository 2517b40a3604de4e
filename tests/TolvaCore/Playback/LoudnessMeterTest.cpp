#include "TolvaCore/Playback/Audio/LoudnessMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Tolva;

namespace {

std::vector<float> sine(double seconds, double amplitude, double hertz = 1000, int rate = 44100)
{
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<float> samples(frames * 2);
    for (std::size_t n = 0; n < frames; ++n)
        samples[2 * n] = samples[2 * n + 1] = static_cast<float>(amplitude * std::sin(2 * M_PI * hertz * double(n) / rate));
    return samples;
}

void feed(LoudnessMeter& meter, const std::vector<float>& samples)
{
    for (std::size_t at = 0; at < samples.size(); at += 1024)
        meter.process(samples.data() + at, static_cast<int>(std::min<std::size_t>(1024, samples.size() - at) / 2), 2);
}

TEST(LoudnessMeterTest, ASineAtMinusTwentyReadsAboutMinusTwentyThreeLufs)
{
    LoudnessMeter meter(44100);
    feed(meter, sine(5, 0.1));
    ASSERT_TRUE(meter.integratedLoudness());
    EXPECT_NEAR(*meter.integratedLoudness(), -23.0, 0.3);
    EXPECT_NEAR(*meter.normalizationGain(), 9.0, 0.3);
    EXPECT_NEAR(meter.peak(), 0.1, 1e-4);
}

TEST(LoudnessMeterTest, TooLittleOrSilentAudioGivesNoGain)
{
    LoudnessMeter short_(44100);
    feed(short_, sine(1.9, 0.1));
    EXPECT_FALSE(short_.hasEnoughData());
    EXPECT_FALSE(short_.normalizationGain());
    LoudnessMeter silent(44100);
    feed(silent, sine(5, 0));
    EXPECT_TRUE(silent.hasEnoughData());
    EXPECT_FALSE(silent.normalizationGain());
}

TEST(LoudnessMeterTest, GainsAreLimitedByThePeakAndClamped)
{
    LoudnessMeter loud(44100);
    feed(loud, sine(5, 0.9));
    EXPECT_NEAR(*loud.normalizationGain(), -14.0 - *loud.integratedLoudness(), 1e-4);
    EXPECT_LT(*loud.normalizationGain(), -9.0);

    LoudnessMeter quietWithSpike(44100);
    auto samples = sine(5, 0.01);
    samples[1000] = 0.8f;
    feed(quietWithSpike, samples);
    EXPECT_NEAR(*quietWithSpike.normalizationGain(), 20 * std::log10(0.89 / 0.8), 1e-3);

    LoudnessMeter veryQuiet(44100);
    feed(veryQuiet, sine(5, 0.001));
    EXPECT_EQ(*veryQuiet.normalizationGain(), 12.0f);
}

TEST(LoudnessMeterTest, ABusyMeterIsSkippedNotWaitedFor)
{
    LoudnessMeter meter(48000);
    const auto samples = sine(0.1, 0.5, 1000, 48000);
    EXPECT_TRUE(meter.tryProcess(samples.data(), 4800, 2));
    EXPECT_EQ(meter.measuredFrameCount(), 4800);
    meter.reset(44100);
    EXPECT_EQ(meter.measuredFrameCount(), 0);
    EXPECT_EQ(meter.currentSampleRate(), 44100.0f);
}

} // namespace
