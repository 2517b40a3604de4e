// Queues run work in order or together as asked, survive failures and their own end, and hold no idle threads;
// a computation cut into pieces runs them on the pool and hands its failure back.
#include "VeskKitCore/Dispatch/ConcurrentQueue.h"
#include "VeskKitCore/Dispatch/ConcurrentTasks.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/SerialQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using VeskKitCore::ConcurrentQueue;
using VeskKitCore::SerialQueue;

// The vector needs no lock: the items run one after another, and the sync item goes in behind the
// 100 pushes, so its return means that all of them are done before the test thread reads the
// vector.
TEST(SerialQueue, RunsWorkInSubmissionOrderOnItsOwnThread)
{
    SerialQueue queue(QStringLiteral("test.serial"));
    std::vector<int> order;
    for (int i = 0; i < 100; ++i)
        queue.async([&order, i] { order.push_back(i); });
    const bool onQueue = queue.sync([&queue] { return queue.isCurrent(); });
    EXPECT_TRUE(onQueue);
    EXPECT_FALSE(queue.isCurrent());
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[i], i);
}

TEST(SerialQueue, SyncFromItsOwnThreadRunsInlineInsteadOfDeadlocking)
{
    SerialQueue queue(QStringLiteral("test.reentrant"));
    // The inner sync is called on the queue's own thread. If it queued its item and waited, the
    // outer item would wait for one that cannot start until the outer one ends. Run in place, the
    // inner call gives 42, the outer adds 1, and the caller gets 43.
    const int result = queue.sync([&queue] { return queue.sync([] { return 42; }) + 1; });
    EXPECT_EQ(result, 43);
}

TEST(SerialQueue, SyncPassesExceptionsToTheCaller)
{
    SerialQueue queue(QStringLiteral("test.throwing"));
    // The lambda states its int result because its body only throws, which would otherwise make it
    // a void one. The exception is raised on the queue's thread and has to be raised again in the
    // thread that called sync.
    EXPECT_THROW(queue.sync([]() -> int { throw std::runtime_error("boom"); }), std::runtime_error);
    // A failing item never stops the queue.
    queue.async([] { throw std::runtime_error("ignored"); });
    // This item stands behind the throwing one, whose exception has no caller to go to. Getting 7
    // back shows that the queue went on to its next item.
    EXPECT_EQ(queue.sync([] { return 7; }), 7);
}

TEST(SerialQueue, DestructionRunsWorkAlreadySubmitted)
{
    // The counter is declared outside the block so that it outlives the queue. The items hold a
    // reference to it, and some may run only while the queue is being destroyed at the closing
    // brace.
    std::atomic<int> ran{0};
    {
        SerialQueue queue(QStringLiteral("test.drain"));
        for (int i = 0; i < 50; ++i)
            queue.async([&ran] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 50);
}

TEST(ConcurrentQueue, BarrierRunsAloneAfterEarlierWorkAndBeforeLaterWork)
{
    ConcurrentQueue queue(QStringLiteral("test.concurrent"), 4);
    std::atomic<int> running{0};
    std::atomic<int> finishedBefore{0};
    // It is set in two cases: an earlier item was still running, or fewer than 20 had finished
    // when the barrier began.
    std::atomic<bool> barrierSawOthersRunning{false};
    std::atomic<int> startedAfterBarrierEarly{0};
    std::atomic<bool> barrierDone{false};

    for (int i = 0; i < 20; ++i)
        queue.async([&] {
            ++running;
            // The sleep keeps items in progress for a while, so that a barrier let in too early
            // would find some of them running or unfinished.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ++finishedBefore;
            --running;
        });
    queue.asyncBarrier([&] {
        if (running.load() != 0 || finishedBefore.load() != 20)
            barrierSawOthersRunning = true;
        // The pause widens the time in which barrierDone is still false, so that a later item
        // started beside the barrier would be counted.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        barrierDone = true;
    });
    for (int i = 0; i < 20; ++i)
        queue.async([&] {
            if (!barrierDone.load())
                ++startedAfterBarrierEarly;
        });
    // An empty barrier waits for the 20 later items. Without it the count would not be final, and
    // items could still use the captured locals after the test returned.
    queue.syncBarrier([] {});
    EXPECT_FALSE(barrierSawOthersRunning.load());
    EXPECT_EQ(startedAfterBarrierEarly.load(), 0);
}

TEST(ConcurrentQueue, RunsWorkAtTheSameTime)
{
    ConcurrentQueue queue(QStringLiteral("test.parallel"), 4);
    std::atomic<int> running{0};
    std::atomic<int> peak{0};
    for (int i = 0; i < 16; ++i)
        queue.async([&] {
            const int now = ++running;
            int seen = peak.load();
            // Raises peak to now unless it is already as high. With now 3 and seen 2 the exchange
            // stores 3. If another thread stored 4 first, the exchange fails and puts 4 into seen,
            // and since 3 is not above 4 the loop ends.
            while (now > seen && !peak.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            --running;
        });
    queue.syncBarrier([] {});
    // The bound is 1 and not the limit of 4, because how many items overlap depends on how the
    // system schedules the threads.
    EXPECT_GT(peak.load(), 1);
}

TEST(SerialQueue, AQueueDestroyedByItsOwnWorkFinishesSafely)
{
    auto* queue = new SerialQueue(QStringLiteral("test.selfdestruct"));
    std::atomic<bool> ranAfter{false};
    std::promise<void> done;
    std::promise<void> gate;
    auto opened = gate.get_future().share();
    // The item waits at the gate until the second item is submitted. Otherwise it could delete the
    // queue before the test thread had made its second call on it.
    queue->async([queue, opened] {
        opened.wait();
        delete queue;
    });
    queue->async([&] {
        ranAfter = true;
        done.set_value();
    });
    gate.set_value();
    // The pointer dangles once the first item has run, so the queue can no longer be asked to
    // sync. The promise tells the test that the second item ran, and keeps the locals it refers to
    // alive until then.
    done.get_future().wait();
    EXPECT_TRUE(ranAfter.load()) << "work submitted before the destruction still runs";
}

namespace {

// Idle threads end after a short while in these tests.
class ShortIdleLifetime {
public:
    // The old lifetime is read before the body replaces it, and the destructor puts it back for
    // later tests. Tests declare this object ahead of their queue, so the queue is destroyed
    // first, with the short lifetime still set.
    ShortIdleLifetime() : previous_(VeskKitCore::idleThreadLifetime())
    {
        VeskKitCore::setIdleThreadLifetime(std::chrono::milliseconds(30));
    }
    ~ShortIdleLifetime() { VeskKitCore::setIdleThreadLifetime(previous_); }

private:
    std::chrono::milliseconds previous_;
};

// Asks up to 500 times with 10 ms between, so a condition that never holds costs about 5 seconds.
// One last question follows the final sleep. A true answer returns at once.
template <class Predicate>
bool becomes(Predicate predicate)
{
    for (int i = 0; i < 500; ++i) {
        if (predicate())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return predicate();
}

} // namespace

TEST(SerialQueue, AQuietQueueHoldsNoThreadAndStartsOneForNewWork)
{
    ShortIdleLifetime shortLifetime;
    SerialQueue queue(QStringLiteral("test.idle"));
    EXPECT_FALSE(queue.hasThread());
    std::vector<int> order;
    for (int round = 0; round < 3; ++round) {
        queue.async([&order, round] { order.push_back(round); });
        EXPECT_TRUE(queue.sync([&queue] { return queue.isCurrent(); }));
        // The next round begins only after the thread has ended, so its work needs a new one. The
        // order 0, 1, 2 then shows that no item is lost or moved between threads.
        ASSERT_TRUE(becomes([&queue] { return !queue.hasThread(); })) << "round " << round;
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST(ConcurrentQueue, ThreadsStartWithWorkUpToTheLimitAndEndWhenIdle)
{
    ShortIdleLifetime shortLifetime;
    ConcurrentQueue queue(QStringLiteral("test.pool"), 3);
    EXPECT_EQ(queue.threadCount(), 0u);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> started{0};
    for (int i = 0; i < 6; ++i)
        queue.async([&started, released] {
            ++started;
            released.wait();
        });
    // Each started item blocks its thread until the release, so with a limit of 3 the count stops
    // at 3 and the other three items stay queued.
    ASSERT_TRUE(becomes([&started] { return started.load() == 3; }));
    EXPECT_EQ(queue.threadCount(), 3u);
    release.set_value();
    // The barrier comes after all six items, so once it has handed back its 5 the three that were
    // queued have started too.
    EXPECT_EQ(queue.syncBarrier([] { return 5; }), 5);
    EXPECT_EQ(started.load(), 6);
    EXPECT_TRUE(becomes([&queue] { return queue.threadCount() == 0; }));
    // Work after the threads ended starts a new one.
    EXPECT_EQ(queue.sync([&queue] { return queue.isCurrent(); }), true);
}

TEST(ConcurrentQueue, WaitUntilIdleSaysWhetherEverythingRanByTheDeadline)
{
    ConcurrentQueue queue(QStringLiteral("test.idle"), 2);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> ran{0};
    queue.async([released, &ran] { released.wait(); ++ran; });
    queue.async([&ran] { ++ran; });
    // The first item still waits for the release, so work is open when the 30 ms run out, whatever
    // the second item has done by then.
    EXPECT_FALSE(queue.waitUntilIdle(std::chrono::steady_clock::now() + std::chrono::milliseconds(30)));
    release.set_value();
    EXPECT_TRUE(queue.waitUntilIdle(std::chrono::steady_clock::now() + std::chrono::seconds(10)));
    EXPECT_EQ(ran.load(), 2);
    // Asked from one of its own items it cannot wait on itself.
    EXPECT_FALSE(queue.sync([&queue] { return queue.waitUntilIdle(std::chrono::steady_clock::now() + std::chrono::seconds(1)); }));
}

TEST(BackgroundWork, FinishingServesTheMainQueueThatBackgroundWorkWaitsOn)
{
    // A worker that hands a step to the main thread and waits for it can only finish while the main
    // queue is served: ending the program must not wait on it in vain.
    std::atomic<bool> finished{false};
    VeskKitCore::inBackground([&finished] {
        // The promise is shared because the worker may wake and leave while the main queue's item
        // is still inside set_value. The item's own copy of the pointer keeps the promise alive
        // until it returns.
        auto step = std::make_shared<std::promise<void>>();
        std::future<void> done = step->get_future();
        VeskKitCore::onMainQueue([step] { step->set_value(); });
        done.wait();
        finished = true;
    });
    // The test thread has to run the step queued for the main queue while it waits here. If it
    // only waited, the worker would stay blocked and the answer would be false after 10 seconds.
    EXPECT_TRUE(VeskKitCore::finishBackgroundWork(std::chrono::seconds(10)));
    EXPECT_TRUE(finished.load());
}

TEST(BackgroundWork, FinishingGivesUpAtItsLimit)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    VeskKitCore::inBackground([released] { released.wait(); });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(VeskKitCore::finishBackgroundWork(std::chrono::milliseconds(50)));
    // The bound is far above the 50 ms limit, so a slow machine does not fail the test, yet a call
    // that waited for the worker would.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    release.set_value();
    // The worker is released and waited for, so that it does not stay behind in the background
    // work of later tests.
    VeskKitCore::waitForBackgroundWork();
}

// Pieces of one computation: each runs once on the pool, the caller learns the first failure in the order
// they were added, and neither a failure nor the end of the tasks leaves a piece running into freed data.
TEST(ConcurrentTasks, EachPieceRunsOnceAndTheFirstFailureInOrderReachesTheCaller)
{
    std::vector<int> done(64, 0);
    // Each piece writes only the element of its own index, so plain ints do. 64 ones mean that no
    // index was left out or run twice.
    VeskKitCore::ConcurrentTasks::perform(done.size(), [&done](std::size_t index) { ++done[index]; });
    EXPECT_EQ(std::count(done.begin(), done.end(), 1), 64);

    std::atomic<int> finished{0};
    {
        VeskKitCore::ConcurrentTasks tasks;
        for (int index = 0; index < 8; ++index)
            tasks.add([index, &finished] {
                // Piece 2 sleeps 50 ms and piece 5 only 1 ms, so 5 is likely to fail first in
                // time. The caller must still get "2", because the order of adding decides.
                std::this_thread::sleep_for(std::chrono::milliseconds(index == 2 ? 50 : 1));
                ++finished;
                if (index == 2 || index == 5)
                    throw std::runtime_error(std::to_string(index));
            });
        try {
            tasks.wait();
            ADD_FAILURE() << "the failures are lost";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "2");
        }
        // Pieces count themselves before they throw, so the two failing ones are included. A total
        // of 8 shows that wait does not throw until every piece has ended.
        EXPECT_EQ(finished.load(), 8);
        tasks.add([&finished] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++finished;
        });
    } // not waited for: its end waits
    EXPECT_EQ(finished.load(), 9);

    // Begun on the pool itself, the pieces run there and then.
    const bool inline_ = VeskKitCore::cpuPool().sync([] {
        const std::thread::id here = std::this_thread::get_id();
        bool same = true;
        // The plain bool is enough only because the pieces share one thread. If a pool item waited
        // for other pool threads instead, items filling the pool could all wait for pieces that no
        // thread is left to run.
        VeskKitCore::ConcurrentTasks::perform(4, [&](std::size_t) { same = same && std::this_thread::get_id() == here; });
        return same;
    });
    EXPECT_TRUE(inline_);
}
