#pragma once

#include "TolvaCore/Playback/Audio/Biquad.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

namespace Tolva {

namespace Equalizer {
constexpr int bandCount = 8;
constexpr std::array<float, bandCount> bandFrequencies{32, 64, 128, 256, 512, 1000, 4000, 8000};
constexpr std::array<float, bandCount> bandQ{0.55f, 0.60f, 0.65f, 0.70f, 0.75f, 0.80f, 0.85f, 0.90f};
// Stored and entered gains are held to these limits; a value that is no number counts as flat.
constexpr float maxBandGainDb = 12.0f;
constexpr float maxPreampDb = 12.0f;
float clampedBandGain(float gainDb);
float clampedPreamp(float preampDb);
} // namespace Equalizer

// A song's stored loudness-normalisation gain, usable: none for a value that is no finite number,
// otherwise held to −24…+12 dB. Gains come from tags, the database and peers.
std::optional<float> usableNormalizationGain(std::optional<float> gainDb);

// The equaliser's coefficients and preamp for one sample rate; never changed once built.
struct EQSnapshot {
    std::array<BiquadCoefficients, Equalizer::bandCount> coefficients{};
    float preampLinear = 1.0f;
    std::int64_t version = 0;

    // Headroom: the preamp drops by 0.8 × the largest positive band gain.
    static EQSnapshot build(const std::array<float, Equalizer::bandCount>& gainsDb, float preampDb, float sampleRate,
                            std::int64_t version);
};

// Hands snapshots from the builder to the audio thread without a lock or an allocation: a sequence
// counter around plain atomic fields. One writer at a time (the player serialises its builders); the
// reader never waits and simply tries again at its next buffer when it met a write under way.
class EQSnapshotSlot {
public:
    void publish(const EQSnapshot& snapshot);
    // The snapshot when its version differs from `knownVersion` and it was read whole.
    bool readIfNewer(std::int64_t knownVersion, EQSnapshot& into) const;
    std::int64_t version() const { return version_.load(std::memory_order_acquire); }

private:
    std::atomic<std::uint64_t> sequence_{0};
    std::atomic<std::int64_t> version_{0};
    std::array<std::atomic<float>, Equalizer::bandCount * 5> coefficients_{};
    std::atomic<float> preamp_{1.0f};
};

} // namespace Tolva
