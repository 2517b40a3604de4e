// Thread rules hold on their own queue or thread and stop the program anywhere else.
#include "VeskKitCore/Dispatch/SerialQueue.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <gtest/gtest.h>

using VeskKitCore::SerialQueue;

#if defined(TOLVA_THREAD_CHECKS)

// Runs the thread assertions once where they must hold and once where they must end the process,
// matching the message printed on the way out.
class ThreadRuleDeathTest : public ::testing::Test {
protected:
    // The threadsafe style re-runs the test binary for the dying half instead of only forking,
    // because a queue's worker thread would not survive a fork.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ThreadRuleDeathTest, AQueueRuleHoldsOnItsQueueAndStopsTheProgramElsewhere)
{
    SerialQueue queue(QStringLiteral("test.rule"));
    queue.sync([&queue] { TOLVA_ASSERT_ON(queue); });
    EXPECT_DEATH(TOLVA_ASSERT_ON(queue), "Thread rule broken.*must run on the queue test.rule");
}

TEST_F(ThreadRuleDeathTest, MainThreadRulesTellTheMainThreadFromOthers)
{
    TOLVA_ASSERT_MAIN_THREAD();
    SerialQueue queue(QStringLiteral("test.worker"));
    queue.sync([] { TOLVA_ASSERT_OFF_MAIN_THREAD(); });
    EXPECT_DEATH(TOLVA_ASSERT_OFF_MAIN_THREAD(), "must not run on the main thread");
    // The whole sync call is the dying statement, so the assertion fails on the worker.
    EXPECT_DEATH(queue.sync([] { TOLVA_ASSERT_MAIN_THREAD(); }), "must run on the main thread.*running on test.worker");
}

#endif
