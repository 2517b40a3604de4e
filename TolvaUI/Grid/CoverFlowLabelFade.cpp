/*
 * Fades a tile's title, subtitle and play button towards their target alphas, with one tween per
 * model index. Each paint passes the wanted alphas to shown(), which restarts the tween if they
 * changed and returns the mix for that moment.
 */
#include "TolvaUI/Grid/CoverFlowLabelFade.h"

#include "TolvaUI/Design/DesignConstants.h"

#include "VeskKit/Motion/Animator.h"

#include <cmath>

namespace Tolva {

namespace {
bool same(const CoverFlowLabels& a, const CoverFlowLabels& b)
{
    return a.title == b.title && a.subtitle == b.subtitle && a.playButton == b.playButton;
}
} // namespace

CoverFlowLabels CoverFlowLabelFade::at(const Fades::Tween& fade)
{
    const double t = fade.progress();
    CoverFlowLabels shown;
    shown.title = VeskKit::mix(fade.from.title, fade.to.title, t);
    shown.subtitle = VeskKit::mix(fade.from.subtitle, fade.to.subtitle, t);
    shown.playButton = VeskKit::mix(fade.from.playButton, fade.to.playButton, t);
    return shown;
}

CoverFlowLabels CoverFlowLabelFade::shown(const QModelIndex& index, const CoverFlowLabels& target)
{
    Fades::Tween* fade = fades_.find(index, target);
    if (!fade)
        return target;
    if (!same(fade->to, target)) {
        // The setting is read only when a fade would start, never on a plain repaint.
        double duration = seconds * AnimationDuration::multiplier() * VeskKit::animationDurationScale();
        // The speed setting can hold any number, so a negative or non-finite product becomes an
        // instant change.
        if (!std::isfinite(duration) || duration < 0.0)
            duration = 0.0;
        // Starts from the alphas on screen, so a fade reversed midway continues without a jump.
        fades_.restart(index, *fade, at(*fade), target, duration);
    }
    return at(*fade);
}

} // namespace Tolva
