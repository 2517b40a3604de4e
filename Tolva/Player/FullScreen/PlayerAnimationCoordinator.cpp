/*
 * Keeps one phase for the player's motions and tells a listener when it changes. The begin methods
 * stop the earlier animator of their kind and set the phase; the finish methods drop the animator
 * and settle the phase. Drivers store their own animators in the public pointers.
 */
#include "Tolva/Player/FullScreen/PlayerAnimationCoordinator.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"

namespace Tolva {

void PlayerAnimationCoordinator::setState(State state)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (state == state_)
        return;
    // Copied before the new state replaces it, as the listener gets both.
    const State before = state_;
    state_ = std::move(state);
    if (stateDidChange)
        stateDidChange(state_, before);
}

// The pointer is guarded, so an animator deleted elsewhere reads as null. It is cleared here but
// not deleted.
void PlayerAnimationCoordinator::stopIfActive(QPointer<VeskKit::PropertyAnimator>& animator)
{
    if (animator && animator->state() != VeskKit::PropertyAnimator::State::inactive)
        animator->stop();
    animator = nullptr;
}

void PlayerAnimationCoordinator::beginExpansion(bool expanding)
{
    stopIfActive(expansionAnimator);
    setState({expanding ? Phase::expanding : Phase::collapsing, std::nullopt});
}

void PlayerAnimationCoordinator::finishExpansion()
{
    expansionAnimator = nullptr;
    // A late finish must not end another motion: if a pan has taken over, the phase stays
    // trackingPan.
    if (state_.phase == Phase::expanding || state_.phase == Phase::collapsing)
        setState({});
}

void PlayerAnimationCoordinator::beginTrackingPan()
{
    stopIfActive(expansionAnimator);
    setState({Phase::trackingPan, std::nullopt});
}

void PlayerAnimationCoordinator::endTrackingPan()
{
    if (state_.phase == Phase::trackingPan)
        setState({});
}

void PlayerAnimationCoordinator::beginSecondaryTransition(bool entering, std::optional<PlayerSecondaryMode> mode)
{
    stopIfActive(secondaryModeAnimator);
    if (entering && mode)
        setState({Phase::enteringSecondary, mode});
    else
        setState({Phase::exitingSecondary, std::nullopt});
}

void PlayerAnimationCoordinator::finishSecondaryTransition(std::optional<PlayerSecondaryMode> mode)
{
    secondaryModeAnimator = nullptr;
    if (mode)
        setState({Phase::inSecondary, mode});
    else
        setState({});
}

void PlayerAnimationCoordinator::resetToIdle()
{
    secondaryModeAnimator = nullptr;
    setState({});
}

bool PlayerAnimationCoordinator::isSecondaryActive() const
{
    return state_.phase == Phase::enteringSecondary || state_.phase == Phase::inSecondary
           || state_.phase == Phase::exitingSecondary;
}

} // namespace Tolva
