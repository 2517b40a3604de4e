#include "TolvaCore/Playback/Audio/LoudnessMeter.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>

namespace Tolva {

struct LoudnessMeter::State {
    explicit State(ebur128_state* made) : measurement(made) {}
    ~State() { ebur128_destroy(&measurement); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ebur128_state* measurement;
};

LoudnessMeter::LoudnessMeter(float sampleRate, int channels) { reset(sampleRate, channels); }

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::reset(float sampleRate, int channels)
{
    const float rate = sampleRate > 0 && std::isfinite(sampleRate) ? sampleRate : 44100.0f;
    const int count = std::clamp(channels, 1, 8);
    // Made before the lock is taken, so the audio thread is never kept waiting on an allocation.
    ebur128_state* made = ebur128_init(static_cast<unsigned>(count), static_cast<unsigned long>(std::lround(rate)),
                                       EBUR128_MODE_I | EBUR128_MODE_HISTOGRAM);
    // One channel is heard on both sides, so it counts twice, as BS.1770 tools count a mono song; else a
    // mono song would read 3 dB quieter than its stereo copy and be played 3 dB louder.
    if (made && count == 1)
        ebur128_set_channel(made, 0, EBUR128_DUAL_MONO);
    std::unique_ptr<State> fresh = made ? std::make_unique<State>(made) : nullptr;
    std::lock_guard lock(mutex_);
    std::swap(state_, fresh);
    sampleRate_ = rate;
    channels_ = count;
    sampleCount_ = 0;
    peak_ = 0;
    // The old state goes when `fresh` does, after the lock.
}

bool LoudnessMeter::tryProcess(const float* interleaved, int frames, int channels)
{
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock())
        return false;
    processLocked(interleaved, frames, channels);
    return true;
}

void LoudnessMeter::process(const float* interleaved, int frames, int channels)
{
    std::lock_guard lock(mutex_);
    processLocked(interleaved, frames, channels);
}

void LoudnessMeter::processLocked(const float* interleaved, int frames, int channels)
{
    if (frames <= 0 || channels != channels_ || !state_)
        return;
    if (ebur128_add_frames_float(state_->measurement, interleaved, static_cast<std::size_t>(frames)) != EBUR128_SUCCESS)
        return;
    float peak = 0;
    for (int i = 0; i < frames * channels; ++i)
        peak = std::max(peak, std::fabs(interleaved[i]));
    sampleCount_ += frames;
    peak_ = std::max(peak_, peak);
}

bool LoudnessMeter::hasEnoughData() const { return measuredFrameCount() >= minimumFrames; }

std::int64_t LoudnessMeter::measuredFrameCount() const
{
    std::lock_guard lock(mutex_);
    return sampleCount_;
}

float LoudnessMeter::currentSampleRate() const
{
    std::lock_guard lock(mutex_);
    return sampleRate_;
}

float LoudnessMeter::peak() const
{
    std::lock_guard lock(mutex_);
    return peak_;
}

std::optional<float> LoudnessMeter::loudnessLocked() const
{
    if (sampleCount_ < minimumFrames || !state_)
        return std::nullopt;
    double loudness = 0;
    // Nothing above the gates reads as minus infinity.
    if (ebur128_loudness_global(state_->measurement, &loudness) != EBUR128_SUCCESS || !std::isfinite(loudness))
        return std::nullopt;
    return std::clamp(static_cast<float>(loudness), -70.0f, 0.0f);
}

std::optional<float> LoudnessMeter::integratedLoudness() const
{
    std::lock_guard lock(mutex_);
    return loudnessLocked();
}

std::optional<float> LoudnessMeter::normalizationGain() const
{
    std::lock_guard lock(mutex_);
    const auto loudness = loudnessLocked();
    if (!loudness)
        return std::nullopt;
    float gain = targetLoudness - *loudness;
    if (gain > 0)
        gain = peak_ > 0.00001f ? std::min(gain, std::max(0.0f, 20.0f * std::log10(0.89f / peak_))) : 0.0f;
    return std::clamp(gain, -24.0f, 12.0f);
}

} // namespace Tolva
