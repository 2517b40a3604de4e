#pragma once

#include "VeskKit/Motion/PropertyAnimator.h"

#include <QPointer>

#include <functional>
#include <optional>

namespace Tolva {

// The two views that can take the compact player's artwork area.
enum class PlayerSecondaryMode { upNext, lyrics };

// The one motion state of the compact player screen: expanding or collapsing, following a drag, or
// entering, showing or leaving a secondary mode. A new transition first stops the running animator of
// its kind where it is; while a secondary mode is involved it owns the layout. Creates no animator of its
// own: its drivers hand theirs over. GUI thread only.
class PlayerAnimationCoordinator {
public:
    enum class Phase { idle, expanding, collapsing, trackingPan, enteringSecondary, inSecondary, exitingSecondary };
    struct State {
        Phase phase = Phase::idle;
        std::optional<PlayerSecondaryMode> mode; // entering and in only
        bool operator==(const State&) const = default;
    };

    const State& state() const { return state_; }
    void setState(State state);
    // Told after every real change, with the new and the old state.
    std::function<void(const State& now, const State& before)> stateDidChange;

    QPointer<VeskKit::PropertyAnimator> expansionAnimator;
    QPointer<VeskKit::PropertyAnimator> secondaryModeAnimator;

    void beginExpansion(bool expanding);
    // The expansion animator completed: clears it; expanding or collapsing becomes idle.
    void finishExpansion();
    void beginTrackingPan();
    void endTrackingPan();
    // Entering with a mode, else leaving.
    void beginSecondaryTransition(bool entering, std::optional<PlayerSecondaryMode> mode);
    void finishSecondaryTransition(std::optional<PlayerSecondaryMode> mode);
    void resetToIdle();
    bool isSecondaryActive() const;

private:
    static void stopIfActive(QPointer<VeskKit::PropertyAnimator>& animator);

    State state_;
};

} // namespace Tolva
