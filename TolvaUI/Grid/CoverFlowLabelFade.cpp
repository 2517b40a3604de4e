#include "TolvaUI/Grid/CoverFlowLabelFade.h"

#include "TolvaUI/Design/DesignConstants.h"

#include "VeskKit/Motion/Animator.h"

#include <cmath>

namespace Tolva {

namespace {
constexpr qsizetype capacity = 1024;

bool same(const CoverFlowLabels& a, const CoverFlowLabels& b)
{
    return a.title == b.title && a.subtitle == b.subtitle && a.playButton == b.playButton;
}
} // namespace

CoverFlowLabels CoverFlowLabelFade::at(const Fade& fade)
{
    const double t = RowAnimationClock::progress(fade.start, fade.duration);
    CoverFlowLabels shown;
    shown.title = VeskKit::mix(fade.from.title, fade.to.title, t);
    shown.subtitle = VeskKit::mix(fade.from.subtitle, fade.to.subtitle, t);
    shown.playButton = VeskKit::mix(fade.from.playButton, fade.to.playButton, t);
    return shown;
}

CoverFlowLabels CoverFlowLabelFade::shown(const QModelIndex& index, const CoverFlowLabels& target)
{
    auto found = fades_.find(index);
    if (found == fades_.end()) {
        if (fades_.size() >= capacity)
            prune();
        fades_.insert(index, Fade{target, target, RowAnimationClock::now(), 0.0});
        return target;
    }
    Fade& fade = *found;
    if (!same(fade.to, target)) {
        // The setting is read only when a fade would start, never on a plain repaint.
        double duration = seconds * AnimationDuration::multiplier() * VeskKit::animationDurationScale();
        if (!std::isfinite(duration) || duration < 0.0)
            duration = 0.0;
        fade = Fade{at(fade), target, RowAnimationClock::now(), duration};
        if (fade.duration > 0.0)
            clock_.repaintFor(index, fade.start, fade.duration);
    }
    return at(fade);
}

void CoverFlowLabelFade::forget(const QModelIndex& index)
{
    if (!fades_.isEmpty())
        fades_.remove(index);
}

void CoverFlowLabelFade::prune()
{
    for (auto it = fades_.begin(); it != fades_.end();)
        it = RowAnimationClock::progress(it->start, it->duration) >= 1.0 ? fades_.erase(it) : std::next(it);
}

} // namespace Tolva
