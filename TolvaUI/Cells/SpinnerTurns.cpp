/*
 * Gives spinners their angle from the time since the first drawing, and keeps them moving by
 * repainting where they were drawn. drawn() records the widget and area and arms a tick; the tick
 * requests repaints there, which lead back to drawn().
 */
#include "TolvaUI/Cells/SpinnerTurns.h"

#include "VeskKitCore/Clock.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QPainter>

#include <algorithm>

namespace Tolva {

SpinnerTurns::SpinnerTurns(QObject* parent) : QObject(parent)
{
}

double SpinnerTurns::drawn(const QPainter& painter, const QRectF& rect)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const auto now = VeskKitCore::Clock::current().monotonicNow();
    if (!start_)
        start_ = now;
    if (auto* widget = dynamic_cast<QWidget*>(painter.device())) {
        const QRect area = painter.transform().mapRect(rect).toAlignedRect().adjusted(-1, -1, 1, 1);
        // Spinners in one widget share a single place whose area grows to cover them all.
        const auto same = std::find_if(drawn_.begin(), drawn_.end(), [widget](const Place& place) { return place.widget == widget; });
        if (same == drawn_.end())
            drawn_.push_back({widget, area});
        else
            same->rect = same->rect.united(area);
        schedule();
    }
    const double seconds = std::chrono::duration<double>(now - *start_).count();
    // Whole ticks only: at 0.25 s two steps have passed, giving 90 degrees, and the eighth step
    // returns to 0.
    const auto steps = static_cast<long long>(seconds / tickInterval);
    return static_cast<double>(steps % 8) * stepAngle;
}

void SpinnerTurns::schedule()
{
    if (scheduled_)
        return;
    scheduled_ = true;
    VeskKitCore::delay(tickInterval, [self = QPointer<SpinnerTurns>(this)] {
        if (self)
            self->tick();
    });
}

void SpinnerTurns::tick()
{
    TOLVA_ASSERT_MAIN_THREAD();
    scheduled_ = false;
    std::vector<Place> places;
    // Emptying the list makes each spinner earn its next repaint by being drawn again.
    places.swap(drawn_);
    // The repaint draws the spinners still there, and their drawing schedules the next tick.
    for (const Place& place : places)
        if (place.widget && place.widget->isVisible())
            place.widget->update(place.rect);
}

} // namespace Tolva
