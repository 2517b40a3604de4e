#include "VeskKitCore/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

using namespace VeskKitCore;

// A worker may still read the time while the process ends (a song made by a queue's task at quit): the
// system clock stays whole for as long as any thread runs.
TEST(ClockEndTest, AWorkerReadingTheTimeWhileTheProcessEndsFindsAWholeClock)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atomic<int> readings{0};
            std::thread([&readings] {
                for (;;) {
                    if (Clock::current().now().isValid())
                        ++readings;
                }
            }).detach();
            while (readings.load() < 1000)
                std::this_thread::yield();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
