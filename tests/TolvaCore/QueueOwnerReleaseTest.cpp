// An owner dropped on its own queue ends on the main queue, never on the queue it owns.
#include "Support/VirtualTime.h"

#include "TolvaCore/Library/Context/QueueOwnerRelease.h"

#include "VeskKitCore/Dispatch/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Tolva;

namespace {

// An owner of a queue that notes on which thread it ended.
class Owner {
public:
    explicit Owner(std::atomic<bool>& endedOnOwnQueue) : endedOnOwnQueue_(endedOnOwnQueue) {}
    ~Owner() { endedOnOwnQueue_ = queue.isCurrent(); }
    bool runsOnOwnQueue() const { return queue.isCurrent(); }

    VeskKitCore::SerialQueue queue{QStringLiteral("test.owner")};

private:
    std::atomic<bool>& endedOnOwnQueue_;
};

TEST(QueueOwnerReleaseTest, AnOwnerDroppedOnItsOwnQueueEndsOnTheMainQueueAndNowhereElseHops)
{
    TestSupport::VirtualTime time;
    {
        SCOPED_TRACE("dropped on its own queue");
        std::atomic<bool> endedOnOwnQueue{false};
        auto owner = makeQueueOwner<Owner>(endedOnOwnQueue);
        auto& queue = owner->queue;
        const std::uint64_t before = time.postedCount();
        queue.async([held = std::move(owner)]() mutable { held.reset(); });
        owner.reset();
        // The work dropped the last reference: the ending waits on the main queue.
        while (time.pendingCount() == 0)
            std::this_thread::yield();
        EXPECT_EQ(time.postedCount() - before, 1u);
        time.runPending();
        EXPECT_FALSE(endedOnOwnQueue.load());
    }
    {
        SCOPED_TRACE("dropped on another thread");
        std::atomic<bool> endedOnOwnQueue{true};
        auto owner = makeQueueOwner<Owner>(endedOnOwnQueue);
        const std::uint64_t before = time.postedCount();
        std::thread([held = std::move(owner)]() mutable { held.reset(); }).join();
        EXPECT_EQ(time.postedCount(), before) << "a release off the owner's queue hopped";
        EXPECT_FALSE(endedOnOwnQueue.load());
    }
}

} // namespace
