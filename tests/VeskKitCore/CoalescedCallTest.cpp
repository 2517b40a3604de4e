// Deferred work of one owner runs on a later turn of the main thread, once for every run of requests,
// and never after its owner is gone.
#include "VeskKitCore/Dispatch/CoalescedCall.h"

#include "Support/VirtualTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using VeskKitCore::CoalescedCall;

// Checks how CoalescedCall folds requests into runs of its work, with VirtualTime playing the main
// thread's turns: request() leaves the call pending and runPending() carries the work out.
// Requests come from the work itself, from several threads, around the end of the call and across
// two schedulers. Plain integers do for the run counts, as the work runs on the main thread, which
// also reads them.
TEST(CoalescedCallTest, RequestsBeforeTheTurnRunTheWorkOnceOnTheNextTurn)
{
    for (const auto when : {CoalescedCall::When::nextTurn, CoalescedCall::When::whenIdle}) {
        TestSupport::VirtualTime time;
        int runs = 0;
        CoalescedCall call([&] { ++runs; }, when);
        call.request();
        call.request();
        EXPECT_EQ(runs, 0) << "the work ran in the requester's turn";
        EXPECT_TRUE(call.isPending());
        time.runPending();
        EXPECT_EQ(runs, 1);
        EXPECT_FALSE(call.isPending());
        call.request();
        time.runPending();
        EXPECT_EQ(runs, 2) << "a request after the run was lost";
    }
}

TEST(CoalescedCallTest, ARequestMadeByTheWorkRunsOnTheFollowingTurn)
{
    TestSupport::VirtualTime time;
    int runs = 0;
    std::unique_ptr<CoalescedCall> call;
    // The pointer is declared first and captured by reference, so that the work can reach the call
    // that owns it. Only the first run asks again, so the count goes to 1, then 2, and the chain
    // stops.
    call = std::make_unique<CoalescedCall>([&] {
        if (++runs == 1)
            call->request();
    });
    call->request();
    time.runPending();
    EXPECT_EQ(runs, 2);
}

TEST(CoalescedCallTest, RequestsFromManyThreadsRunTheWorkOnce)
{
    TestSupport::VirtualTime time;
    int runs = 0;
    CoalescedCall call([&] { ++runs; });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                call.request();
        });
    for (auto& thread : threads)
        thread.join();
    // 200 requests, 50 from each of 4 threads, leave one pending entry: they are merged when they
    // are made, not only when the work runs.
    EXPECT_EQ(time.pendingCount(), 1u);
    time.runPending();
    EXPECT_EQ(runs, 1);
}

TEST(CoalescedCallTest, WorkOfACallThatWentNeverRuns)
{
    TestSupport::VirtualTime time;
    int runs = 0;
    auto call = std::make_unique<CoalescedCall>([&] { ++runs; });
    call->request();
    call.reset();
    time.runPending();
    EXPECT_EQ(runs, 0);
}

// An owner may go on another thread while its work runs: the end waits for the work, and nothing runs
// after it.
TEST(CoalescedCallTest, ItsEndWaitsForWorkRunningOnTheMainThread)
{
    TestSupport::VirtualTime time;
    std::atomic<bool> running = false;
    std::atomic<bool> finished = false;
    int runs = 0;
    CoalescedCall call([&] {
        ++runs;
        running = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        finished = true;
    });
    call.request();
    bool finishedAtTheEnd = false;
    std::thread owner([&] {
        // The call is ended only after the work has begun, and the 50 ms sleep gives end() time to
        // arrive while the work is still running.
        while (!running)
            std::this_thread::yield();
        call.end();
        // Read straight after end() returns, so true means that end() didn't come back before the
        // work was done.
        finishedAtTheEnd = finished;
    });
    time.runPending();
    owner.join();
    EXPECT_TRUE(finishedAtTheEnd);
    // A request made after end() must be dropped, which keeps the count at 1.
    call.request();
    time.runPending();
    EXPECT_EQ(runs, 1);
}

TEST(CoalescedCallTest, ARequestUnderANewSchedulerIsNotHeldBackByOnePostedBefore)
{
    int runs = 0;
    CoalescedCall call([&] { ++runs; });
    {
        TestSupport::VirtualTime abandoned;
        // This scheduler goes without running the request. If the request still counted as
        // pending, the next one would be merged into it and the work would never run.
        call.request();
    }
    TestSupport::VirtualTime time;
    call.request();
    time.runPending();
    EXPECT_EQ(runs, 1);
}
