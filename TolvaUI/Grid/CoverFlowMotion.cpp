#include "TolvaUI/Grid/CoverFlowMotion.h"

#include "VeskKit/Motion/Animator.h"

namespace Tolva {

namespace {
constexpr qsizetype capacity = 1024;

bool samePlace(const CoverFlowAttributes& a, const CoverFlowAttributes& b)
{
    return a.rotation == b.rotation && a.zTranslation == b.zTranslation && a.yOffset == b.yOffset
        && a.perspective == b.perspective;
}
} // namespace

CoverFlowAttributes CoverFlowMotion::at(const Motion& motion)
{
    const double t = RowAnimationClock::progress(motion.start, motion.duration);
    CoverFlowAttributes shown = motion.to;
    shown.rotation = VeskKit::mix(motion.from.rotation, motion.to.rotation, t);
    shown.zTranslation = VeskKit::mix(motion.from.zTranslation, motion.to.zTranslation, t);
    shown.yOffset = VeskKit::mix(motion.from.yOffset, motion.to.yOffset, t);
    shown.perspective = VeskKit::mix(motion.from.perspective, motion.to.perspective, t);
    return shown;
}

CoverFlowAttributes CoverFlowMotion::shown(const QModelIndex& index, const CoverFlowAttributes& target)
{
    auto found = motions_.find(index);
    if (found == motions_.end()) {
        if (motions_.size() >= capacity)
            prune();
        motions_.insert(index, Motion{target, target, RowAnimationClock::now(), 0.0});
        return target;
    }
    Motion& motion = *found;
    if (!samePlace(motion.to, target)) {
        const CoverFlowAttributes current = at(motion);
        const double duration = coverFlowAnimationDuration(target.scrollVelocity) * VeskKit::animationDurationScale();
        motion = Motion{current, target, RowAnimationClock::now(), duration};
        if (duration > 0.0)
            clock_.repaintFor(index, motion.start, duration);
    } else {
        // Centring, z order and velocity change without motion.
        motion.to = target;
    }
    return at(motion);
}

void CoverFlowMotion::forget(const QModelIndex& index)
{
    if (!motions_.isEmpty())
        motions_.remove(index);
}

void CoverFlowMotion::prune()
{
    for (auto it = motions_.begin(); it != motions_.end();)
        it = RowAnimationClock::progress(it->start, it->duration) >= 1.0 ? motions_.erase(it) : std::next(it);
}

} // namespace Tolva
