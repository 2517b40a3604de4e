#include "TolvaCore/Playback/Audio/LoudnessMeter.h"

#include <algorithm>
#include <cmath>

namespace Tolva {

LoudnessMeter::LoudnessMeter(float sampleRate) { reset(sampleRate); }

void LoudnessMeter::design(float fs)
{
    sampleRate_ = fs;
    blockSize_ = std::max<std::int64_t>(1, static_cast<std::int64_t>(double(fs) * 0.4));
    {
        // High shelf, 1500 Hz, +4 dB, slope 0.9.
        const float A = std::pow(10.0f, 4.0f / 40.0f);
        const float w0 = 1500.0f * 6.283185f / fs;
        const float s = std::sin(w0), c = std::cos(w0);
        const float alpha = (s * 0.5f) * std::sqrt((A + 1.0f / A) * 0.111111164f + 2.0f);
        const float r = 2.0f * std::sqrt(A) * alpha;
        const float a0 = (A + 1) - (A - 1) * c + r;
        shelf_.c = {A * ((A + 1) + (A - 1) * c + r) / a0, -2 * A * ((A - 1) + (A + 1) * c) / a0,
                    A * ((A + 1) + (A - 1) * c - r) / a0, 2 * ((A - 1) - (A + 1) * c) / a0,
                    ((A + 1) - (A - 1) * c - r) / a0};
    }
    {
        // High-pass, 38 Hz, Q 0.707.
        const float w0 = 238.76103f / fs;
        const float s = std::sin(w0), c = std::cos(w0);
        const float alpha = s / 1.414f;
        const float a0 = 1 + alpha;
        highPass_.c = {0.5f * (1 + c) / a0, -(1 + c) / a0, 0.5f * (1 + c) / a0, -2 * c / a0, (1 - alpha) / a0};
    }
}

void LoudnessMeter::reset(float sampleRate)
{
    std::lock_guard lock(mutex_);
    design(sampleRate > 0 && std::isfinite(sampleRate) ? sampleRate : 44100.0f);
    sampleCount_ = 0;
    currentBlockSum_ = 0;
    currentBlockFrames_ = 0;
    storedBlocks_ = 0;
    peak_ = 0;
    shelf_.reset();
    highPass_.reset();
}

void LoudnessMeter::updateSampleRate(float sampleRate)
{
    std::lock_guard lock(mutex_);
    if (sampleRate != sampleRate_ && sampleRate > 0 && std::isfinite(sampleRate))
        design(sampleRate);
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
    if (frames <= 0 || channels <= 0)
        return;
    double sum = 0;
    float peak = 0;
    for (int i = 0; i < frames; ++i) {
        const float* frame = interleaved + i * channels;
        float x = 0;
        for (int c = 0; c < channels; ++c) {
            x += frame[c];
            peak = std::max(peak, std::fabs(frame[c]));
        }
        if (channels > 1)
            x /= static_cast<float>(channels);
        float y = x;
        for (Biquad* section : {&shelf_, &highPass_}) {
            const float out = section->c.b0 * y + section->z1;
            section->z1 = section->c.b1 * y - section->c.a1 * out + section->z2;
            section->z2 = section->c.b2 * y - section->c.a2 * out;
            y = out;
        }
        sum += static_cast<double>(y * y);
    }
    currentBlockSum_ += sum;
    currentBlockFrames_ += frames;
    if (currentBlockFrames_ >= blockSize_) {
        if (storedBlocks_ < maxBlocks)
            blocks_[static_cast<std::size_t>(storedBlocks_++)] = currentBlockSum_ / double(currentBlockFrames_);
        currentBlockSum_ = 0;
        currentBlockFrames_ = 0;
    }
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
    if (sampleCount_ < minimumFrames)
        return std::nullopt;
    constexpr double absoluteGate = 1.1724653045822981e-7;
    auto mean = [&](double threshold) -> std::optional<double> {
        double sum = 0;
        int count = 0;
        auto take = [&](double m) {
            if (m > absoluteGate && m > threshold) {
                sum += m;
                ++count;
            }
        };
        for (int i = 0; i < storedBlocks_; ++i)
            take(blocks_[static_cast<std::size_t>(i)]);
        if (currentBlockFrames_ > 0)
            take(currentBlockSum_ / double(currentBlockFrames_));
        if (count == 0 || !(sum / count > 0))
            return std::nullopt;
        return sum / count;
    };
    const auto m1 = mean(0);
    if (!m1)
        return std::nullopt;
    const auto m2 = mean(*m1 / 10.0);
    if (!m2)
        return std::nullopt;
    const auto loudness = static_cast<float>(10.0 * std::log10(*m2) - 0.691);
    return std::clamp(loudness, -70.0f, 0.0f);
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
