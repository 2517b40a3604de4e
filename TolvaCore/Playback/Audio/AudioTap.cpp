#include "TolvaCore/Playback/Audio/AudioTap.h"

#include <algorithm>
#include <cmath>

namespace Tolva {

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
    if (eq) {
        const int filtered = std::min(channels, maxChannels);
        for (int k = 0; k < filtered; ++k)
            for (auto& section : chains_[static_cast<std::size_t>(k)])
                if (!section.c.isIdentity())
                    section.run(samples + k, frames, channels);
    }
    if (eq || gain != 1.0f) {
        for (int i = 0; i < n; ++i)
            samples[i] = softClip(samples[i] * gain);
    }
    const float volume = volume_.load(std::memory_order_relaxed);
    if (volume != 1.0f)
        for (int i = 0; i < n; ++i)
            samples[i] *= volume;
    meter_.measure(samples, frames, channels);
}

} // namespace Tolva
