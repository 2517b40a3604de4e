// A clock and main scheduler that move only when the test says, so debounces run without waiting.
#include "Support/VirtualTime.h"

#include <algorithm>
#include <optional>

namespace TestSupport {

// The monotonic start is read from the real steady clock once; from then on both clocks move only
// with elapsed_.
VirtualTime::VirtualTime()
    : wallStart_(QDateTime(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC))
    , monotonicStart_(std::chrono::steady_clock::now())
{
    VeskKitCore::Clock::install(this);
    VeskKitCore::MainScheduler::install(this);
}

VirtualTime::~VirtualTime()
{
    VeskKitCore::MainScheduler::install(nullptr);
    VeskKitCore::Clock::install(nullptr);
    // Work posted by a thread that just finished is dropped under the lock it was posted with.
    std::lock_guard lock(mutex_);
    items_.clear();
}

QDateTime VirtualTime::now() const
{
    std::lock_guard lock(mutex_);
    // Whole milliseconds only: with 1.9 ms elapsed the wall clock shows 1 ms, while monotonicNow
    // keeps the finer part.
    return wallStart_.addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed_).count());
}

std::chrono::steady_clock::time_point VirtualTime::monotonicNow() const
{
    std::lock_guard lock(mutex_);
    return monotonicStart_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(elapsed_);
}

void VirtualTime::post(std::function<void()> work)
{
    postAfter(std::chrono::nanoseconds(0), std::move(work));
}

void VirtualTime::postAfter(std::chrono::nanoseconds delay, std::function<void()> work)
{
    std::lock_guard lock(mutex_);
    // Due times count from the current virtual time, and the order number keeps work due at the
    // same moment first in, first out.
    items_.push_back(Item{elapsed_ + delay, nextOrder_++, std::move(work)});
}

std::uint64_t VirtualTime::postedCount() const
{
    std::lock_guard lock(mutex_);
    // The order number goes up once per post and is never reset, so it doubles as the total.
    return nextOrder_;
}

void VirtualTime::postWhenIdle(std::function<void()> work)
{
    // Idle work gets no lower rank here: it queues like any other post.
    post(std::move(work));
}

bool VirtualTime::runNextDue()
{
    std::function<void()> work;
    {
        std::lock_guard lock(mutex_);
        auto next = std::min_element(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        if (next == items_.end() || next->due > elapsed_)
            return false;
        // The work is taken out under the lock but called after it is released, since it may post
        // again and the mutex is not recursive.
        work = std::move(next->work);
        items_.erase(next);
    }
    work();
    return true;
}

void VirtualTime::runPending()
{
    // Work that keeps posting itself without delay would keep this loop from ending.
    while (runNextDue()) {
    }
}

void VirtualTime::advance(std::chrono::nanoseconds by)
{
    std::chrono::nanoseconds target;
    {
        std::lock_guard lock(mutex_);
        target = elapsed_ + by;
    }
    for (;;) {
        // With work due at 100 and 250 ms, advance(300 ms) stops at 100, at 250, then ends at 300.
        // Work that runs at 100 and posts 50 ms ahead falls due at 150 and still runs in this
        // call.
        runPending();
        std::lock_guard lock(mutex_);
        std::optional<std::chrono::nanoseconds> nextDue;
        for (const Item& item : items_) {
            if (item.due <= target && (!nextDue || item.due < *nextDue))
                nextDue = item.due;
        }
        if (!nextDue) {
            elapsed_ = target;
            return;
        }
        // The max keeps time from stepping back when an item's due time already lies behind.
        elapsed_ = std::max(elapsed_, *nextDue);
    }
}

void VirtualTime::advanceSeconds(double seconds)
{
    advance(std::chrono::nanoseconds(static_cast<std::int64_t>(seconds * 1e9)));
}

void VirtualTime::setNow(const QDateTime& wallClock)
{
    std::lock_guard lock(mutex_);
    // The start is shifted, not elapsed_, so due times and monotonic time stay put. After 90 s,
    // setting 15:00:00 makes the start 14:58:30.
    wallStart_ = wallClock.addMSecs(-std::chrono::duration_cast<std::chrono::milliseconds>(elapsed_).count());
}

std::size_t VirtualTime::pendingCount() const
{
    std::lock_guard lock(mutex_);
    return items_.size();
}

} // namespace TestSupport
