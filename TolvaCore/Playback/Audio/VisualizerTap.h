#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace Tolva {

// The last 2048 samples of each channel and a level, written by the audio thread without a lock and
// read by the visualiser whenever it draws (a read may mix two buffers; a picture does not mind).
class VisualizerTap {
public:
    static constexpr int capacity = 2048;

    bool isActive() const { return active_.load(std::memory_order_relaxed); }
    void setActive(bool active) { active_.store(active, std::memory_order_relaxed); }

    // Audio thread: interleaved frames; mono is written to both rings.
    void write(const float* interleaved, int frames, int channels);
    // The latest samples, oldest first.
    void copy(std::array<float, capacity>& left, std::array<float, capacity>& right) const;
    // RMS of the latest buffer, both channels together.
    float level() const { return level_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> active_{false};
    std::array<std::atomic<float>, capacity> left_{};
    std::array<std::atomic<float>, capacity> right_{};
    std::atomic<std::uint32_t> writeIndex_{0};
    std::atomic<float> level_{0};
};

// Peak and RMS of the latest buffer after processing, for level displays.
class LevelMeter {
public:
    void measure(const float* interleaved, int frames, int channels);
    float peak() const { return peak_.load(std::memory_order_relaxed); }
    float rms() const { return rms_.load(std::memory_order_relaxed); }

private:
    std::atomic<float> peak_{0};
    std::atomic<float> rms_{0};
};

} // namespace Tolva
