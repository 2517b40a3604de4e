/*
 * Turns band gains and a preamp into filter coefficients and carries the result to the audio
 * thread. build() limits its inputs and derives one peaking section per band plus a linear preamp.
 * publish() copies that into atomic fields between two increments of a sequence counter, and
 * readIfNewer() accepts its copy only if the counter was even before and unchanged after. The
 * caller chooses the version numbers, and a reader takes an update only when its number differs
 * from the one it already holds.
 */
#include "TolvaCore/Playback/Audio/EQSnapshot.h"

#include <algorithm>
#include <cmath>

namespace Tolva {

namespace Equalizer {
float clampedBandGain(float gainDb)
{
    // Infinity gives 0 rather than the limit, and the test comes first because std::clamp would
    // pass a NaN through.
    return std::isfinite(gainDb) ? std::clamp(gainDb, -maxBandGainDb, maxBandGainDb) : 0.0f;
}
float clampedPreamp(float preampDb)
{
    return std::isfinite(preampDb) ? std::clamp(preampDb, -maxPreampDb, maxPreampDb) : 0.0f;
}
} // namespace Equalizer

std::optional<float> usableNormalizationGain(std::optional<float> gainDb)
{
    if (!gainDb || !std::isfinite(*gainDb))
        return std::nullopt;
    return std::clamp(*gainDb, -24.0f, 12.0f);
}

EQSnapshot EQSnapshot::build(const std::array<float, Equalizer::bandCount>& gainsDb, float preampDb, float sampleRate,
                             std::int64_t version)
{
    EQSnapshot snapshot;
    float largest = 0;
    for (int i = 0; i < Equalizer::bandCount; ++i) {
        const float g = Equalizer::clampedBandGain(gainsDb[static_cast<std::size_t>(i)]);
        largest = std::max(largest, g);
        snapshot.coefficients[static_cast<std::size_t>(i)] =
            peakingCoefficients(g, Equalizer::bandFrequencies[static_cast<std::size_t>(i)],
                                Equalizer::bandQ[static_cast<std::size_t>(i)], sampleRate);
    }
    // Gains of +6 and −3 dB give a headroom of −4.8 dB, so a preamp of 0 dB becomes 10^(−4.8/20),
    // about 0.575. Cuts alone leave largest at 0 and cost no level.
    const float headroom = largest > 0 ? -0.8f * largest : 0.0f;
    snapshot.preampLinear = std::pow(10.0f, (Equalizer::clampedPreamp(preampDb) + headroom) / 20.0f);
    snapshot.version = version;
    return snapshot;
}

void EQSnapshotSlot::publish(const EQSnapshot& snapshot)
{
    sequence_.fetch_add(1, std::memory_order_acq_rel); // odd: a write is under way
    // Keeps the relaxed stores below from being seen ahead of the odd count: a reader that picked
    // up one of them finds the counter changed in its last check.
    std::atomic_thread_fence(std::memory_order_release);
    for (int i = 0; i < Equalizer::bandCount; ++i) {
        const auto& c = snapshot.coefficients[static_cast<std::size_t>(i)];
        const float values[5] = {c.b0, c.b1, c.b2, c.a1, c.a2};
        for (int k = 0; k < 5; ++k)
            coefficients_[static_cast<std::size_t>(i * 5 + k)].store(values[k], std::memory_order_relaxed);
    }
    preamp_.store(snapshot.preampLinear, std::memory_order_relaxed);
    version_.store(snapshot.version, std::memory_order_relaxed);
    sequence_.fetch_add(1, std::memory_order_release);
}

bool EQSnapshotSlot::readIfNewer(std::int64_t knownVersion, EQSnapshot& into) const
{
    const std::uint64_t before = sequence_.load(std::memory_order_acquire);
    if (before & 1u)
        return false;
    const std::int64_t version = version_.load(std::memory_order_relaxed);
    if (version == knownVersion)
        return false;
    EQSnapshot read;
    for (int i = 0; i < Equalizer::bandCount; ++i) {
        auto& c = read.coefficients[static_cast<std::size_t>(i)];
        float* fields[5] = {&c.b0, &c.b1, &c.b2, &c.a1, &c.a2};
        for (int k = 0; k < 5; ++k)
            *fields[k] = coefficients_[static_cast<std::size_t>(i * 5 + k)].load(std::memory_order_relaxed);
    }
    read.preampLinear = preamp_.load(std::memory_order_relaxed);
    read.version = version;
    std::atomic_thread_fence(std::memory_order_acquire);
    if (sequence_.load(std::memory_order_relaxed) != before)
        return false;
    into = read;
    return true;
}

} // namespace Tolva
