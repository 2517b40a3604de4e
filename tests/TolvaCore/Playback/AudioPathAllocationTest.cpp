// The audio tap never allocates while it runs, however often the equaliser changes.
#include "AllocationCounter.h"

#include "TolvaCore/Playback/Audio/AudioTap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace Tolva;

namespace {

// Guards the test below: if the counter saw nothing, its zero would prove nothing.
TEST(AudioPathAllocationTest, TheCounterSeesAnAllocation)
{
    PlaybackTesting::allocationCount = 0;
    PlaybackTesting::countingAllocations = true;
    auto* value = new std::vector<float>(64);
    PlaybackTesting::countingAllocations = false;
    delete value;
    // At least two: the vector object itself and the storage for its 64 floats.
    EXPECT_GE(PlaybackTesting::allocationCount, 2);
}

TEST(AudioPathAllocationTest, TheTapNeverAllocatesWhileTheEqualizerChanges)
{
    AudioTap tap;
    tap.setEqualizerEnabled(true);
    tap.setNormalizationEnabled(true);
    tap.setNormalizationGainDb(3);
    tap.visualizer().setActive(true);
    std::atomic<bool> done{false};
    std::atomic<long> buffers{0};
    // Starts at -1 so that a count that was never written cannot pass for zero.
    long allocations = -1;
    std::thread audio([&] {
        // Made before counting starts, so its own storage is not counted. The counters are
        // thread-local and have to be set and read on this thread.
        std::vector<float> buffer(2 * 512, 0.3f);
        PlaybackTesting::allocationCount = 0;
        PlaybackTesting::countingAllocations = true;
        // Goes on until the settings are done and 200 buffers have run, whichever comes last.
        while (!done.load() || buffers.load() < 200) {
            tap.process(buffer.data(), 512, 2);
            buffers.fetch_add(1);
        }
        PlaybackTesting::countingAllocations = false;
        allocations = PlaybackTesting::allocationCount;
    });
    // A slider dragged across the bands: thousands of new settings while the audio runs.
    std::array<float, 8> gains{};
    // At i = 30, band 6 gets 5 - 12 = -7 dB, the second argument is 2 - 3 = -1, and the equaliser
    // is switched off.
    for (int i = 0; i < 3000; ++i) {
        gains[static_cast<std::size_t>(i % 8)] = static_cast<float>(i % 25) - 12;
        tap.snapshots().publish(EQSnapshot::build(gains, static_cast<float>(i % 7) - 3, 44100, i + 1));
        tap.setEqualizerEnabled(i % 3 != 0);
    }
    done.store(true);
    // After the join, the plain variable allocations can be read without a race.
    audio.join();
    EXPECT_GE(buffers.load(), 200);
    EXPECT_EQ(allocations, 0);
}

} // namespace
