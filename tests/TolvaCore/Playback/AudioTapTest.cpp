// The audio tap: stable equaliser bands, headroom for boosts, soft clipping of peaks only, changes heard at once.
#include "TolvaCore/Playback/Audio/AudioTap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace Tolva;

namespace {

std::vector<float> noise(int frames, int channels = 2)
{
    // The fixed seed gives the same samples on each run, and their size stays within 0.5.
    std::mt19937 generator(7);
    std::uniform_real_distribution<float> draw(-0.5f, 0.5f);
    std::vector<float> samples(static_cast<std::size_t>(frames * channels));
    for (auto& s : samples)
        s = draw(generator);
    return samples;
}

TEST(BiquadTest, BandsAtOrAboveFortyFivePercentOfTheRateAreIdentity)
{
    struct Case {
        float rate;
        int band;
        bool identity;
    };
    // The 17777 and 17778 Hz cases enclose the limit for the 8 kHz band: 45 percent of 17777 is
    // 7999.65, below the band, so it is identity, while 45 percent of 17778 is 8000.1, just above
    // it.
    const Case cases[] = {{8000, 6, true},   {8000, 5, false},  {11025, 7, true}, {11025, 6, false},
                          {16000, 7, true},  {17777, 7, true},  {17778, 7, false}, {44100, 7, false}};
    for (const auto& c : cases) {
        const auto coefficients = peakingCoefficients(12.0f, Equalizer::bandFrequencies[c.band], Equalizer::bandQ[c.band], c.rate);
        EXPECT_EQ(coefficients.isIdentity(), c.identity) << c.rate << " Hz, band " << c.band;
    }
    // A gain too small to hear and one that is not a number both give a filter that does nothing.
    EXPECT_TRUE(peakingCoefficients(0.0005f, 1000, 0.8f, 44100).isIdentity());
    EXPECT_TRUE(peakingCoefficients(NAN, 1000, 0.8f, 44100).isIdentity());
}

TEST(BiquadTest, EveryBandStaysStableAtLowRatesWithFullBoost)
{
    // At 8000 Hz bands 6 and 7 drop out as identity, so the boost there rests on the lower six.
    for (float rate : {8000.0f, 11025.0f, 16000.0f, 22050.0f}) {
        AudioTap tap;
        const std::array<float, 8> gains{12, 12, 12, 12, 12, 12, 12, 12};
        tap.snapshots().publish(EQSnapshot::build(gains, 0, rate, 1));
        tap.setEqualizerEnabled(true);
        // Five seconds of stereo noise give a slowly growing instability time to show.
        auto samples = noise(static_cast<int>(rate) * 5);
        tap.process(samples.data(), static_cast<int>(samples.size() / 2), 2);
        for (float s : samples)
            ASSERT_TRUE(std::isfinite(s) && std::fabs(s) < 1.0f) << rate;
    }
}

TEST(EQSnapshotTest, HeadroomFollowsTheLargestBoostAndGainsAreClamped)
{
    std::array<float, 8> gains{};
    gains[3] = 6;
    // Headroom is 0.8 of the largest boost: 6 dB gives -4.8 dB, and the 40 dB below, first held to
    // 12, gives -9.6 dB.
    EXPECT_NEAR(EQSnapshot::build(gains, 0, 44100, 1).preampLinear, std::pow(10.0f, -4.8f / 20), 1e-6);
    // Cuts need no headroom, so the level stays at 1.
    gains = {-3, -6, 0, 0, 0, 0, 0, 0};
    EXPECT_FLOAT_EQ(EQSnapshot::build(gains, 0, 44100, 1).preampLinear, 1.0f);
    gains = {40, 0, 0, 0, 0, 0, 0, 0}; // held to +12 dB
    EXPECT_NEAR(EQSnapshot::build(gains, 0, 44100, 1).preampLinear, std::pow(10.0f, -9.6f / 20), 1e-6);
    // An infinite gain counts as none instead of being held to 12 dB, which would have lowered the
    // level.
    gains = {INFINITY, NAN, 0, 0, 0, 0, 0, 0};
    EXPECT_FLOAT_EQ(EQSnapshot::build(gains, NAN, 44100, 1).preampLinear, 1.0f);
}

TEST(EQSnapshotTest, StoredNormalisationGainsAreMadeUsable)
{
    // A missing or non-finite gain gives no gain at all, while a finite one is held between -24
    // and +12 dB.
    EXPECT_FALSE(usableNormalizationGain(std::nullopt));
    EXPECT_FALSE(usableNormalizationGain(NAN));
    EXPECT_FALSE(usableNormalizationGain(INFINITY));
    EXPECT_EQ(*usableNormalizationGain(50.0f), 12.0f);
    EXPECT_EQ(*usableNormalizationGain(-80.0f), -24.0f);
    EXPECT_EQ(*usableNormalizationGain(-3.5f), -3.5f);
}

TEST(AudioTapTest, SoftClipLimitsPeaksOnly)
{
    EXPECT_FLOAT_EQ(AudioTap::softClip(0.9f), 0.9f);
    EXPECT_FLOAT_EQ(AudioTap::softClip(-0.5f), -0.5f);
    // Above 0.9 the values follow 0.9 + 0.1 * x / (1 + x), where x is the excess over 0.9 divided
    // by 0.1. For 1.0, x is 1 and the result 0.95; for -2.0, x is 11 and the result -0.99167, with
    // the sign kept.
    EXPECT_NEAR(AudioTap::softClip(1.0f), 0.95f, 1e-5);
    EXPECT_NEAR(AudioTap::softClip(0.95f), 0.93333f, 1e-4);
    EXPECT_NEAR(AudioTap::softClip(-2.0f), -0.99167f, 1e-4);
    EXPECT_NEAR(AudioTap::softClip(10.0f), 0.99891f, 1e-4);
    // Samples that are not finite become silence, not full scale.
    EXPECT_EQ(AudioTap::softClip(INFINITY), 0.0f);
    // Finite, but dividing its excess by 0.1 would overflow a float, so the result has to hold
    // without relying on that quotient.
    EXPECT_LE(AudioTap::softClip(3.0e38f), 1.0f);
    EXPECT_EQ(AudioTap::softClip(NAN), 0.0f);
}

TEST(AudioTapTest, WithNothingToDoTheAudioPassesUntouched)
{
    AudioTap tap;
    // A strong setting is published but neither the equaliser nor normalisation is switched on, so
    // the samples must come out bit for bit the same.
    tap.snapshots().publish(EQSnapshot::build({6, 6, 6, 6, 6, 6, 6, 6}, 3, 44100, 1));
    auto samples = noise(4096);
    const auto original = samples;
    tap.process(samples.data(), 4096, 2);
    EXPECT_EQ(samples, original);
}

TEST(AudioTapTest, SwitchingNormalisationIsHeardOnThePlayingSong)
{
    AudioTap tap;
    tap.setNormalizationGainDb(-6.0f);
    tap.setNormalizationEnabled(true);
    std::vector<float> buffer(512, 0.5f);
    tap.process(buffer.data(), 256, 2);
    EXPECT_NEAR(buffer[0], 0.5f * std::pow(10.0f, -6.0f / 20), 1e-6);
    tap.setNormalizationEnabled(false);
    // process works in place, so the buffer still holds the quieter samples and has to be
    // refilled.
    std::fill(buffer.begin(), buffer.end(), 0.5f);
    tap.process(buffer.data(), 256, 2);
    EXPECT_FLOAT_EQ(buffer[0], 0.5f);
}

TEST(AudioTapTest, ANewBandSettingChangesTheRunningFilterWithoutResettingIt)
{
    // A 1 kHz tone through the 1 kHz band: raising the band raises the level at the next buffer.
    AudioTap tap;
    tap.setEqualizerEnabled(true);
    std::array<float, 8> gains{};
    tap.snapshots().publish(EQSnapshot::build(gains, 0, 44100, 1));
    // The phase runs on from the given frame, so the second buffer continues the first without a
    // click. 4410 frames hold 100 whole cycles, which keeps the RMS free of part cycles.
    auto tone = [](int from) {
        std::vector<float> v(2 * 4410);
        for (int i = 0; i < 4410; ++i)
            v[2 * i] = v[2 * i + 1] = 0.1f * std::sin(2 * 3.14159265f * 1000 * (from + i) / 44100.0f);
        return v;
    };
    auto rms = [](const std::vector<float>& v) {
        double sum = 0;
        for (float x : v)
            sum += double(x) * x;
        return std::sqrt(sum / v.size());
    };
    auto first = tone(0);
    // The flat setting gives the level that the raised band is measured against.
    tap.process(first.data(), 4410, 2);
    gains[5] = 6;
    tap.snapshots().publish(EQSnapshot::build(gains, 0, 44100, 2));
    auto second = tone(4410);
    tap.process(second.data(), 4410, 2);
    // +6 dB at the centre, −4.8 dB headroom: about +1.2 dB.
    EXPECT_NEAR(20 * std::log10(rms(second) / rms(first)), 1.2, 0.3);
}

TEST(AudioTapTest, MeterAndVisualiserSeeTheAudio)
{
    AudioTap tap;
    // Switched on before the audio runs, so that the visualiser takes the buffer in.
    tap.visualizer().setActive(true);
    std::vector<float> buffer(2 * 3000, 0.25f);
    tap.process(buffer.data(), 3000, 2);
    EXPECT_FLOAT_EQ(tap.meter().peak(), 0.25f);
    EXPECT_NEAR(tap.visualizer().level(), 0.25f, 1e-6);
    std::array<float, VisualizerTap::capacity> left{}, right{};
    tap.visualizer().copy(left, right);
    // The first slot of one channel and the last of the other show that the copy is filled at both
    // ends.
    EXPECT_FLOAT_EQ(left[0], 0.25f);
    EXPECT_FLOAT_EQ(right[VisualizerTap::capacity - 1], 0.25f);
}

} // namespace
