// A worker reading the time while the process ends still finds a whole clock.
#include "VeskKitCore/Clock.h"

#include "Support/EndWhileWorking.h"

#include <gtest/gtest.h>

using namespace VeskKitCore;

// A worker may still read the time while the process ends (a song made by a queue's task at quit): the
// system clock stays whole for as long as any thread runs.
TEST(ClockEndTest, AWorkerReadingTheTimeWhileTheProcessEndsFindsAWholeClock)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(TestSupport::endWhileAWorkerRepeats([] { return Clock::current().now().isValid(); }),
                ::testing::ExitedWithCode(0), "");
}
