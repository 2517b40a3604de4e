#pragma once

#include "TolvaCore/Playback/Audio/Biquad.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>

namespace Tolva {

// Integrated loudness in the manner of BS.1770 (K-weighting on the channel average, 400 ms blocks,
// gates at −70 LUFS and 10 LU below), and the gain that brings a song to −14 LUFS without its peak
// passing 0.89. All state sits behind one mutex; the audio thread only ever tries it (tryProcess) and
// skips a buffer rather than wait, and the storage is allocated once, so feeding never allocates.
class LoudnessMeter {
public:
    static constexpr float targetLoudness = -14.0f;
    static constexpr int maxBlocks = 4096;
    static constexpr std::int64_t minimumFrames = 88200;

    explicit LoudnessMeter(float sampleRate = 44100);

    // Starts a new measurement at this rate.
    void reset(float sampleRate);
    void updateSampleRate(float sampleRate);
    // Feeds interleaved frames; false when the meter was busy and the buffer was skipped.
    bool tryProcess(const float* interleaved, int frames, int channels);
    void process(const float* interleaved, int frames, int channels);

    bool hasEnoughData() const;
    std::int64_t measuredFrameCount() const;
    float currentSampleRate() const;
    float peak() const;
    std::optional<float> integratedLoudness() const;
    // −24…+12 dB; none without enough data or with nothing above the gates.
    std::optional<float> normalizationGain() const;

private:
    void design(float sampleRate);
    void processLocked(const float* interleaved, int frames, int channels);
    std::optional<float> loudnessLocked() const;

    mutable std::mutex mutex_;
    float sampleRate_ = 44100;
    std::int64_t blockSize_ = 17640;
    std::int64_t sampleCount_ = 0;
    double currentBlockSum_ = 0;
    std::int64_t currentBlockFrames_ = 0;
    std::array<double, maxBlocks> blocks_{};
    int storedBlocks_ = 0;
    float peak_ = 0;
    Biquad shelf_;
    Biquad highPass_;
};

} // namespace Tolva
