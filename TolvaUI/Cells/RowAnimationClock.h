#pragma once

#include <QHash>
#include <QPersistentModelIndex>
#include <QPointer>

#include <chrono>
#include <memory>

class QAbstractItemView;
class QWidget;

namespace Tolva {

// The time of a delegate's row animations and the repaints that show them: rows whose animation runs
// are repainted on one chain of frame ticks per delegate (never a timer per row) until it ends. Time
// comes from VeskKitCore's clock and the ticks from its main scheduler, so tests move both by hand.
// GUI thread only.
class RowAnimationClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    RowAnimationClock();
    ~RowAnimationClock();
    RowAnimationClock(const RowAnimationClock&) = delete;
    RowAnimationClock& operator=(const RowAnimationClock&) = delete;

    static TimePoint now();
    // How far an animation of `duration` seconds started at `start` is: 0…1, and 1 without a duration.
    static double progress(TimePoint start, double duration);

    // The view whose rows are being painted (a paint notes it before it draws), where repaints go.
    void paintingIn(const QWidget* view);
    // Keeps repainting the row in the view being painted while an animation of `seconds` from `start`
    // runs, and once after it.
    void repaintFor(const QModelIndex& index, TimePoint start, double seconds);
    bool isRunning() const { return !running_.isEmpty(); }

private:
    struct Running {
        QPointer<QAbstractItemView> view;
        TimePoint end;
    };
    void schedule();
    void tick();

    QPointer<QAbstractItemView> painting_;
    QHash<QPersistentModelIndex, Running> running_;
    bool scheduled_ = false;
    // Scheduled ticks hold this weakly: none runs into a clock that is gone.
    std::shared_ptr<RowAnimationClock*> self_;
};

} // namespace Tolva
