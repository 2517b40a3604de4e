// The loudness meter reads as libebur128 does; too little or silent audio gives no gain, and peaks limit it.
#include "TolvaCore/Playback/Audio/LoudnessMeter.h"

#include <gtest/gtest.h>

#include <ebur128.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

using namespace Tolva;

namespace {

// Builds interleaved stereo with the same value on both sides. The frame count is cut down to a
// whole number, and the vector holds two samples a frame: 5 seconds at 44100 give 220500 frames
// and 441000 samples.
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
    // The step counts samples and process() counts frames, so 1024 samples go in as 512 stereo
    // frames. The minimum shortens the last block: 441000 samples leave 680 after 430 full blocks,
    // passed as 340 frames. Without it the meter would read past the end of the vector.
    for (std::size_t at = 0; at < samples.size(); at += 1024)
        meter.process(samples.data() + at, static_cast<int>(std::min<std::size_t>(1024, samples.size() - at) / 2), 2);
}

// libebur128's own reading of the whole signal, its blocks kept exactly (no histogram); one channel
// is heard on both sides.
double reference(const std::vector<float>& interleaved, int channels, int rate)
{
    ebur128_state* state = ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(rate), EBUR128_MODE_I);
    // Dual mono counts the single channel twice, about 3 LU louder than counting it once, which is
    // far more than the 0.1 the comparison allows.
    if (channels == 1)
        ebur128_set_channel(state, 0, EBUR128_DUAL_MONO);
    // The library counts frames, not samples, hence the division by the channel count.
    ebur128_add_frames_float(state, interleaved.data(), interleaved.size() / static_cast<std::size_t>(channels));
    double loudness = 0;
    ebur128_loudness_global(state, &loudness);
    ebur128_destroy(&state);
    return loudness;
}

TEST(LoudnessMeterTest, EveryRelationOfTheChannelsReadsAsLibebur128ReadsIt)
{
    constexpr int rate = 48000;
    constexpr std::size_t frames = 8 * rate;
    // The fixed seed makes the noise the same on each run. The signal is also stored before it is
    // measured, so the meter and libebur128 read identical samples.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
    struct Case {
        const char* name;
        int channels;
        // Fills one frame: n is the frame's index and frame points at its first channel. It must
        // write as many values as the case has channels.
        std::function<void(std::size_t n, float* frame)> make;
    };
    const auto tone = [](std::size_t n, double amplitude) {
        return static_cast<float>(amplitude * std::sin(2 * M_PI * 997 * double(n) / rate));
    };
    // In "L = -R" a meter that mixed the channels together before measuring would hear silence. In
    // the gated case 0.5 and 0.01 lie about 34 dB apart, 4 seconds each. The quiet half, near -40
    // LUFS, is above the absolute gate of -70, so only the relative gate can drop it.
    const Case cases[] = {
        {"mono", 1, [&](std::size_t n, float* f) { f[0] = tone(n, 0.2); }},
        {"in-phase stereo", 2, [&](std::size_t n, float* f) { f[0] = f[1] = tone(n, 0.2); }},
        {"uncorrelated stereo", 2, [&](std::size_t, float* f) { f[0] = noise(random); f[1] = noise(random); }},
        {"L = -R", 2, [&](std::size_t n, float* f) { f[0] = tone(n, 0.2); f[1] = -f[0]; }},
        // Loud then quiet: the relative gate leaves the quiet half out.
        {"gated stereo", 2, [&](std::size_t n, float* f) { f[0] = f[1] = tone(n, n < frames / 2 ? 0.5 : 0.01); }},
    };
    for (const Case& c : cases) {
        std::vector<float> samples(frames * static_cast<std::size_t>(c.channels));
        for (std::size_t n = 0; n < frames; ++n)
            c.make(n, samples.data() + n * static_cast<std::size_t>(c.channels));
        LoudnessMeter meter(rate, c.channels);
        for (std::size_t at = 0; at < frames; at += 512)
            meter.process(samples.data() + at * static_cast<std::size_t>(c.channels),
                          static_cast<int>(std::min<std::size_t>(512, frames - at)), c.channels);
        const auto measured = meter.integratedLoudness();
        // Stops before an empty reading is dereferenced below; the cases after the failing one are
        // then not run.
        ASSERT_TRUE(measured) << c.name;
        EXPECT_NEAR(*measured, reference(samples, c.channels, rate), 0.1) << c.name;
    }
}

TEST(LoudnessMeterTest, AMonoSongReadsAsLoudAsItsDualMonoStereoCopy)
{
    const std::vector<float> stereo = sine(6, 0.2);
    std::vector<float> mono(stereo.size() / 2);
    // Both sides of the stereo signal are equal, so the left samples alone make the mono copy. Its
    // size is also the frame count of the stereo signal, which is why both process() calls pass
    // mono.size().
    for (std::size_t n = 0; n < mono.size(); ++n)
        mono[n] = stereo[2 * n];
    LoudnessMeter oneChannel(44100, 1);
    LoudnessMeter twoChannels(44100, 2);
    oneChannel.process(mono.data(), static_cast<int>(mono.size()), 1);
    twoChannels.process(stereo.data(), static_cast<int>(mono.size()), 2);
    const auto monoLoudness = oneChannel.integratedLoudness();
    const auto stereoLoudness = twoChannels.integratedLoudness();
    ASSERT_TRUE(monoLoudness && stereoLoudness);
    EXPECT_NEAR(*monoLoudness, *stereoLoudness, 0.01);
    EXPECT_NEAR(*oneChannel.normalizationGain(), *twoChannels.normalizationGain(), 0.01);
}

TEST(LoudnessMeterTest, ASineAtMinusTwentyOnTwoChannelsReadsAboutMinusTwentyLufs)
{
    LoudnessMeter meter(44100);
    feed(meter, sine(5, 0.1));
    ASSERT_TRUE(meter.integratedLoudness());
    // A sine of amplitude 0.1 peaks at -20 dBFS. Its mean square is 3 dB lower, and summing two
    // equal channels brings those 3 dB back. The gain aims at -14 LUFS, so -14 - (-20) = 6 dB,
    // well below the 19 dB or so that the peak of 0.1 would allow.
    EXPECT_NEAR(*meter.integratedLoudness(), -20.0, 0.3);
    EXPECT_NEAR(*meter.normalizationGain(), 6.0, 0.3);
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
    // Having enough data depends on the length and not on the content: 5 seconds of zeros pass
    // where 1.9 seconds of tone do not. Silence still gets no gain, so callers must check the gain
    // itself as well.
    EXPECT_TRUE(silent.hasEnoughData());
    EXPECT_FALSE(silent.normalizationGain());
}

TEST(LoudnessMeterTest, GainsAreLimitedByThePeakAndClamped)
{
    LoudnessMeter loud(44100);
    feed(loud, sine(5, 0.9));
    // Amplitude 0.9 reads near -0.9 LUFS, so the gain is about -13 dB. A gain that turns the song
    // down is used in full.
    EXPECT_NEAR(*loud.normalizationGain(), -14.0 - *loud.integratedLoudness(), 1e-4);
    EXPECT_LT(*loud.normalizationGain(), -9.0);

    LoudnessMeter quietWithSpike(44100);
    auto samples = sine(5, 0.01);
    // One left sample, in frame 500, sets the peak while the song stays quiet. The loudness alone
    // would ask for far more, but the peak may only rise from 0.8 to 0.89, which leaves about 0.93
    // dB.
    samples[1000] = 0.8f;
    feed(quietWithSpike, samples);
    EXPECT_NEAR(*quietWithSpike.normalizationGain(), 20 * std::log10(0.89 / 0.8), 1e-3);

    LoudnessMeter veryQuiet(44100);
    feed(veryQuiet, sine(5, 0.001));
    // Near -60 LUFS the wanted gain is about 46 dB and the peak of 0.001 would allow even more, so
    // the upper bound of 12 dB decides, and exactly.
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
    // Frames of another channel count than the measurement's are not taken.
    EXPECT_TRUE(meter.tryProcess(samples.data(), 1000, 1));
    // The true above says only that the call got through to the meter; the count shows that the
    // frames were left out.
    EXPECT_EQ(meter.measuredFrameCount(), 0);
}

} // namespace
