#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace Tolva {

// Integrated loudness by BS.1770 as libebur128 measures it (K-weighting per channel, 400 ms blocks
// overlapping by 75 %, gates at −70 LUFS and 10 LU below), and the gain that brings a song to −14
// LUFS without its peak passing 0.89. All state sits behind one mutex; the audio thread only ever
// tries it (tryProcess) and skips a buffer rather than wait. The measurement is made by reset(), on
// the thread that starts it; feeding never allocates (the block energies go into a fixed histogram).
class LoudnessMeter {
public:
    static constexpr float targetLoudness = -14.0f;
    static constexpr std::int64_t minimumFrames = 88200;

    explicit LoudnessMeter(float sampleRate = 44100, int channels = 2);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    // Starts a new measurement of frames of this rate and channel count.
    void reset(float sampleRate, int channels = 2);
    // Feeds interleaved frames; false when the meter was busy and the buffer was skipped. Frames of
    // another channel count than the measurement's are not counted.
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
    struct State; // libebur128's measurement
    void processLocked(const float* interleaved, int frames, int channels);
    std::optional<float> loudnessLocked() const;

    mutable std::mutex mutex_;
    std::unique_ptr<State> state_;
    float sampleRate_ = 44100;
    int channels_ = 2;
    std::int64_t sampleCount_ = 0;
    float peak_ = 0;
};

} // namespace Tolva
