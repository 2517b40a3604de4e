/*
 * Feeds the displays with samples and levels through relaxed atomics, so neither side waits for
 * the other. write() fills two rings and then moves the shared write index, from which copy()
 * works out where the oldest sample lies; measure() reduces a buffer to one peak and one RMS
 * value.
 */
#include "TolvaCore/Playback/Audio/VisualizerTap.h"

#include <algorithm>
#include <cmath>

namespace Tolva {

void VisualizerTap::write(const float* interleaved, int frames, int channels)
{
    if (channels < 1 || frames < 1)
        return;
    std::uint32_t index = writeIndex_.load(std::memory_order_relaxed);
    double sum = 0;
    for (int i = 0; i < frames; ++i) {
        const float l = interleaved[i * channels];
        const float r = channels > 1 ? interleaved[i * channels + 1] : l;
        left_[index % capacity].store(l, std::memory_order_relaxed);
        right_[index % capacity].store(r, std::memory_order_relaxed);
        sum += double(l) * l + double(r) * r;
        ++index;
    }
    // Stored once per buffer, after the samples: the release pairs with the acquire in copy(), so
    // a reader that sees this index also sees the samples before it.
    writeIndex_.store(index % capacity, std::memory_order_release);
    // Mono was summed twice above, so dividing by two per frame gives it the same level as its
    // stereo copy.
    level_.store(static_cast<float>(std::sqrt(sum / (2.0 * frames))), std::memory_order_relaxed);
}

void VisualizerTap::copy(std::array<float, capacity>& left, std::array<float, capacity>& right) const
{
    // The next slot to be written holds the oldest sample: with an index of 100, left[0] comes
    // from slot 100 and left[2047] from slot 99.
    const std::uint32_t start = writeIndex_.load(std::memory_order_acquire);
    for (int i = 0; i < capacity; ++i) {
        const std::size_t k = (start + static_cast<std::uint32_t>(i)) % capacity;
        left[static_cast<std::size_t>(i)] = left_[k].load(std::memory_order_relaxed);
        right[static_cast<std::size_t>(i)] = right_[k].load(std::memory_order_relaxed);
    }
}

void LevelMeter::measure(const float* interleaved, int frames, int channels)
{
    const int n = frames * channels;
    if (n <= 0)
        return;
    // Float sums over short runs, added up in double: fast and exact enough for a level display.
    float peak = 0;
    double sum = 0;
    for (int start = 0; start < n; start += 1024) {
        const int end = std::min(n, start + 1024);
        float partial = 0;
        for (int i = start; i < end; ++i) {
            const float x = interleaved[i];
            const float magnitude = std::fabs(x);
            peak = magnitude > peak ? magnitude : peak;
            partial += x * x;
        }
        sum += partial;
    }
    peak_.store(peak, std::memory_order_relaxed);
    rms_.store(static_cast<float>(std::sqrt(sum / n)), std::memory_order_relaxed);
}

} // namespace Tolva
