/*
 * Glides a tile's tilt, depth, offset and perspective towards the layout's latest attributes, with
 * one tween per model index. Each paint calls shown(), which restarts the tween when the place
 * changed and then returns the mix for that moment.
 */
#include "TolvaUI/Grid/CoverFlowMotion.h"

#include "VeskKit/Motion/Animator.h"

namespace Tolva {

namespace {
bool samePlace(const CoverFlowAttributes& a, const CoverFlowAttributes& b)
{
    return a.rotation == b.rotation && a.zTranslation == b.zTranslation && a.yOffset == b.yOffset
        && a.perspective == b.perspective;
}
} // namespace

CoverFlowAttributes CoverFlowMotion::at(const Motions::Tween& motion)
{
    const double t = motion.progress();
    // Starting from the target makes isCentered, scrollVelocity and zIndex apply at once; the four
    // fields below are then blended.
    CoverFlowAttributes shown = motion.to;
    shown.rotation = VeskKit::mix(motion.from.rotation, motion.to.rotation, t);
    shown.zTranslation = VeskKit::mix(motion.from.zTranslation, motion.to.zTranslation, t);
    shown.yOffset = VeskKit::mix(motion.from.yOffset, motion.to.yOffset, t);
    shown.perspective = VeskKit::mix(motion.from.perspective, motion.to.perspective, t);
    return shown;
}

CoverFlowAttributes CoverFlowMotion::shown(const QModelIndex& index, const CoverFlowAttributes& target)
{
    Motions::Tween* motion = motions_.find(index, target);
    if (!motion)
        return target;
    if (samePlace(motion->to, target)) {
        // Centring, z order and velocity change without motion.
        motion->to = target;
    } else {
        // At scale 1, a velocity of 30 gives 0.32 seconds, 100 gives 0.14 and 300 gives 0.
        const double duration = coverFlowAnimationDuration(target.scrollVelocity) * VeskKit::animationDurationScale();
        motions_.restart(index, *motion, at(*motion), target, duration);
    }
    return at(*motion);
}

} // namespace Tolva
