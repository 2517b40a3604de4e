#pragma once

#include "TolvaUI/Cells/RowAnimationClock.h"

#include <QHash>
#include <QModelIndex>

#include <iterator>

namespace Tolva {

// Values kept per model index that move from what a tile showed to a new target over a duration,
// with the clock repainting the tile while they move. At most a thousand are kept; finished ones go
// first. GUI thread only.
template <class Value>
class IndexedTweens {
public:
    struct Tween {
        Value from;
        Value to;
        RowAnimationClock::TimePoint start;
        double duration = 0.0;

        double progress() const { return RowAnimationClock::progress(start, duration); }
    };

    explicit IndexedTweens(RowAnimationClock& clock) : clock_(clock) {}

    // The index's tween, or none when the index is new: it then rests at `target`, shown at once.
    Tween* find(const QModelIndex& index, const Value& target)
    {
        if (auto found = tweens_.find(index); found != tweens_.end())
            return &*found;
        if (tweens_.size() >= capacity)
            prune();
        tweens_.insert(index, Tween{target, target, RowAnimationClock::now(), 0.0});
        return nullptr;
    }

    // Moves the index's tween from `from` to `to`, starting now.
    void restart(const QModelIndex& index, Tween& tween, const Value& from, const Value& to, double duration)
    {
        tween = Tween{from, to, RowAnimationClock::now(), duration};
        if (duration > 0.0)
            clock_.repaintFor(index, tween.start, duration);
    }

    // The tile left: its next value shows at once.
    void forget(const QModelIndex& index)
    {
        if (!tweens_.isEmpty())
            tweens_.remove(index);
    }

private:
    static constexpr qsizetype capacity = 1024;

    void prune()
    {
        for (auto it = tweens_.begin(); it != tweens_.end();)
            it = it->progress() >= 1.0 ? tweens_.erase(it) : std::next(it);
    }

    RowAnimationClock& clock_;
    QHash<QModelIndex, Tween> tweens_;
};

} // namespace Tolva
