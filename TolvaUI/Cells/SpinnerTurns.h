#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QWidget>

#include <chrono>
#include <optional>
#include <vector>

class QPainter;

namespace Tolva {

// Turns the spinners a delegate draws. Each drawing asks for its angle and notes where it was drawn; a
// tick on the main queue repaints the places drawn since the last one and schedules the next, and a tick
// with none schedules nothing, so a view whose spinners are gone or hidden waits for nothing. GUI thread;
// one per delegate, its child.
class SpinnerTurns : public QObject {
public:
    // One spoke's step a tick: a whole turn in 8 ticks.
    static constexpr double tickInterval = 0.1;
    static constexpr double stepAngle = 45.0;

    explicit SpinnerTurns(QObject* parent);

    // The angle to draw a spinner at now, noting it drawn at `rect` of the painter's widget (none when it
    // paints an image).
    double drawn(const QPainter& painter, const QRectF& rect);
    // A tick is scheduled.
    bool isTurning() const { return scheduled_; }

private:
    void schedule();
    void tick();

    struct Place {
        QPointer<QWidget> widget;
        QRect rect;
    };
    bool scheduled_ = false;
    std::optional<std::chrono::steady_clock::time_point> start_;
    std::vector<Place> drawn_; // since the last tick
};

} // namespace Tolva
