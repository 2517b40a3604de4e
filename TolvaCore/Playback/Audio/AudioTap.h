#pragma once

#include "TolvaCore/Playback/Audio/EQSnapshot.h"
#include "TolvaCore/Playback/Audio/VisualizerTap.h"

#include <array>
#include <atomic>

namespace Tolva {

// The processing every buffer goes through on its way to the output, at the output rate in
// interleaved 32-bit float: the eight-band equaliser with its preamp, the song's normalisation gain,
// the soft clip, the level meter and the visualiser feed.
//
// process() runs on the audio thread and never locks, allocates, logs or waits. Everything the other
// threads change reaches it through atomics: the snapshot slot (coefficients by version), the two
// switches, and the normalisation gain of the song now playing. Filter state lives only here and is
// touched only by the audio thread (or by whoever drives process() in tests).
class AudioTap {
public:
    static constexpr int maxChannels = 8;

    EQSnapshotSlot& snapshots() { return snapshots_; }
    VisualizerTap& visualizer() { return visualizer_; }
    const LevelMeter& meter() const { return meter_; }

    void setEqualizerEnabled(bool on) { eqEnabled_.store(on, std::memory_order_relaxed); }
    bool isEqualizerEnabled() const { return eqEnabled_.load(std::memory_order_relaxed); }
    void setNormalizationEnabled(bool on) { normalizationEnabled_.store(on, std::memory_order_relaxed); }
    bool isNormalizationEnabled() const { return normalizationEnabled_.load(std::memory_order_relaxed); }
    // The playing song's stored gain (already made usable); 0 dB when it has none.
    void setNormalizationGainDb(float gainDb);
    // The player's volume (0…1), applied after the limiter like an output fader.
    void setVolume(float volume) { volume_.store(volume, std::memory_order_relaxed); }

    // Audio thread. `startOfStream` starts every section from zero state.
    void process(float* interleaved, int frames, int channels, bool startOfStream = false);

    static float softClip(float x);

private:
    void syncSnapshot();

    EQSnapshotSlot snapshots_;
    VisualizerTap visualizer_;
    LevelMeter meter_;
    std::atomic<bool> eqEnabled_{false};
    std::atomic<bool> normalizationEnabled_{false};
    std::atomic<float> normalizationLinear_{1.0f};
    std::atomic<float> volume_{1.0f};

    // Audio thread only.
    std::array<std::array<Biquad, Equalizer::bandCount>, maxChannels> chains_{};
    std::int64_t lastVersion_ = -1;
    float preampLinear_ = 1.0f;
};

} // namespace Tolva
