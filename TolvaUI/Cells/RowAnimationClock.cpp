/*
 * Keeps a set of animating rows and repaints them from one delayed tick that renews itself. A
 * paint calls paintingIn first, then repaintFor files the row under that view with an end time and
 * makes sure a tick is pending. Each tick updates the live rows, drops the finished ones and
 * schedules another only while rows remain.
 */
#include "TolvaUI/Cells/RowAnimationClock.h"

#include "VeskKitCore/Clock.h"
#include "VeskKitCore/Dispatch/Dispatch.h"

#include <QAbstractItemView>

#include <algorithm>

namespace Tolva {

namespace {
constexpr double frameSeconds = 1.0 / 60.0;
} // namespace

RowAnimationClock::RowAnimationClock() : self_(std::make_shared<RowAnimationClock*>(this)) {}

RowAnimationClock::~RowAnimationClock() = default;

RowAnimationClock::TimePoint RowAnimationClock::now()
{
    return VeskKitCore::Clock::current().monotonicNow();
}

double RowAnimationClock::progress(TimePoint start, double duration)
{
    // Written as a negation so that a NaN duration also counts as finished, like a zero or
    // negative one.
    if (!(duration > 0.0))
        return 1.0;
    const double elapsed = std::chrono::duration<double>(now() - start).count();
    return std::clamp(elapsed / duration, 0.0, 1.0);
}

void RowAnimationClock::paintingIn(const QWidget* view)
{
    painting_ = qobject_cast<QAbstractItemView*>(const_cast<QWidget*>(view));
}

void RowAnimationClock::repaintFor(const QModelIndex& index, TimePoint start, double seconds)
{
    if (!index.isValid() || !(seconds > 0.0))
        return;
    const TimePoint end = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      std::chrono::duration<double>(seconds));
    auto found = running_.find(QPersistentModelIndex(index));
    // A row already running keeps its first view and only has its end pushed later, so a short
    // animation cannot cut off a longer one.
    if (found == running_.end())
        running_.insert(QPersistentModelIndex(index), Running{painting_, end});
    else
        found->end = std::max(found->end, end);
    schedule();
}

void RowAnimationClock::schedule()
{
    if (scheduled_)
        return;
    scheduled_ = true;
    std::weak_ptr<RowAnimationClock*> weak = self_;
    VeskKitCore::delay(frameSeconds, [weak] {
        if (const auto self = weak.lock())
            (*self)->tick();
    });
}

void RowAnimationClock::tick()
{
    // Cleared first, or the schedule() at the end would return without arming the next tick.
    scheduled_ = false;
    const TimePoint current = now();
    for (auto it = running_.begin(); it != running_.end();) {
        const bool alive = it.key().isValid() && it->view;
        if (alive)
            it->view->update(it.key());
        // Tested after the update, so a row gets one last repaint at or past its end and shows its
        // final state.
        if (!alive || current >= it->end)
            it = running_.erase(it);
        else
            ++it;
    }
    if (!running_.isEmpty())
        schedule();
}

} // namespace Tolva
