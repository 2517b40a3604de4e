#include "TolvaCore/Playback/Audio/AudioTap.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Tolva {

namespace {

// Both channels of a stereo frame go through one section together (lanes 0 and 1), and the sections
// of a frame follow each other in registers: the chains of different sections and channels overlap in
// the processor instead of waiting on each other.
using Lanes = float __attribute__((vector_size(16)));

template <int Sections>
void cascadeStereo(float* samples, int frames, Biquad* left[], Biquad* right[])
{
    Lanes b0[Sections], b1[Sections], b2[Sections], a1[Sections], a2[Sections], z1[Sections], z2[Sections];
    for (int k = 0; k < Sections; ++k) {
        const BiquadCoefficients& c = left[k]->c;
        b0[k] = Lanes{c.b0, c.b0, 0, 0};
        b1[k] = Lanes{c.b1, c.b1, 0, 0};
        b2[k] = Lanes{c.b2, c.b2, 0, 0};
        a1[k] = Lanes{c.a1, c.a1, 0, 0};
        a2[k] = Lanes{c.a2, c.a2, 0, 0};
        z1[k] = Lanes{left[k]->z1, right[k]->z1, 0, 0};
        z2[k] = Lanes{left[k]->z2, right[k]->z2, 0, 0};
    }
    for (int i = 0; i < frames; ++i) {
        Lanes x{samples[2 * i], samples[2 * i + 1], 0, 0};
        for (int k = 0; k < Sections; ++k) {
            const Lanes y = b0[k] * x + z1[k];
            z1[k] = b1[k] * x - a1[k] * y + z2[k];
            z2[k] = b2[k] * x - a2[k] * y;
            x = y;
        }
        samples[2 * i] = x[0];
        samples[2 * i + 1] = x[1];
    }
    for (int k = 0; k < Sections; ++k) {
        left[k]->z1 = z1[k][0];
        left[k]->z2 = z2[k][0];
        right[k]->z1 = z1[k][1];
        right[k]->z2 = z2[k][1];
    }
}

using Cascade = void (*)(float*, int, Biquad**, Biquad**);
constexpr Cascade cascades[] = {nullptr,
                                cascadeStereo<1>,
                                cascadeStereo<2>,
                                cascadeStereo<3>,
                                cascadeStereo<4>,
                                cascadeStereo<5>,
                                cascadeStereo<6>,
                                cascadeStereo<7>,
                                cascadeStereo<8>};

// Gain, then the soft clip; a sample that is no finite number becomes silence. Branch-free, so the
// compiler runs it over several samples at once.
void gainAndClip(float* samples, int n, float gain)
{
    constexpr float h = 1.0f - 0.9f;
    for (int i = 0; i < n; ++i) {
        const float x = samples[i] * gain;
        const float magnitude = std::fabs(x);
        const float a = magnitude - 0.9f;
        const float clipped = a > 0.0f ? 0.9f + a * h / (a + h) : magnitude;
        samples[i] = magnitude <= FLT_MAX ? std::copysign(clipped, x) : 0.0f;
    }
}

} // namespace

void AudioTap::setNormalizationGainDb(float gainDb)
{
    const auto usable = usableNormalizationGain(gainDb).value_or(0.0f);
    normalizationLinear_.store(std::pow(10.0f, usable / 20.0f), std::memory_order_relaxed);
}

float AudioTap::softClip(float x)
{
    // A sample that is no finite number is damage, not music: it becomes silence.
    if (!std::isfinite(x))
        return 0.0f;
    const float magnitude = std::fabs(x);
    if (!(magnitude > 0.9f))
        return x;
    constexpr float h = 1.0f - 0.9f;
    const float a = magnitude - 0.9f;
    const float y = 0.9f + a * h / (a + h);
    return std::copysign(y, x);
}

void AudioTap::syncSnapshot()
{
    EQSnapshot snapshot;
    if (!snapshots_.readIfNewer(lastVersion_, snapshot))
        return;
    // Only the coefficients change: the filter state carries on, so a new setting is heard at once
    // without a click.
    for (auto& chain : chains_)
        for (int band = 0; band < Equalizer::bandCount; ++band)
        {
            auto& section = chain[static_cast<std::size_t>(band)];
            section.c = snapshot.coefficients[static_cast<std::size_t>(band)];
            if (section.c.isIdentity())
                section.reset(); // skipped while flat, so it starts clean when raised again
        }
    preampLinear_ = snapshot.preampLinear;
    lastVersion_ = snapshot.version;
}

void AudioTap::process(float* samples, int frames, int channels, bool startOfStream)
{
    if (frames <= 0 || channels <= 0)
        return;
    if (startOfStream)
        for (auto& chain : chains_)
            for (auto& section : chain)
                section.reset();
    if (visualizer_.isActive())
        visualizer_.write(samples, frames, channels);
    syncSnapshot();
    const bool eq = eqEnabled_.load(std::memory_order_relaxed);
    const float normalization =
        normalizationEnabled_.load(std::memory_order_relaxed) ? normalizationLinear_.load(std::memory_order_relaxed) : 1.0f;
    const float gain = (eq ? preampLinear_ : 1.0f) * normalization;
    const int n = frames * channels;
    if (eq && channels == 2) {
        Biquad* left[Equalizer::bandCount];
        Biquad* right[Equalizer::bandCount];
        int active = 0;
        for (int band = 0; band < Equalizer::bandCount; ++band)
            if (!chains_[0][static_cast<std::size_t>(band)].c.isIdentity()) {
                left[active] = &chains_[0][static_cast<std::size_t>(band)];
                right[active] = &chains_[1][static_cast<std::size_t>(band)];
                ++active;
            }
        if (active > 0)
            cascades[active](samples, frames, left, right);
    } else if (eq) {
        const int filtered = std::min(channels, maxChannels);
        for (int k = 0; k < filtered; ++k)
            for (auto& section : chains_[static_cast<std::size_t>(k)])
                if (!section.c.isIdentity())
                    section.run(samples + k, frames, channels);
    }
    if (eq || gain != 1.0f)
        gainAndClip(samples, n, gain);
    const float volume = volume_.load(std::memory_order_relaxed);
    if (volume != 1.0f)
        for (int i = 0; i < n; ++i)
            samples[i] *= volume;
    meter_.measure(samples, frames, channels);
}

} // namespace Tolva
