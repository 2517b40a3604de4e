/*
 * Runs a step callback over time on a QVariantAnimation, with the duration multiplied by one
 * shared scale. animateSpring() only supplies a spring easing curve and hands over to animate(). A
 * duration that rounds to zero milliseconds needs no timer: step and completion then run before
 * the call returns.
 */
#include "VeskKit/Motion/Animator.h"

#include "VeskKit/Motion/Spring.h"

#include <algorithm>
#include <cmath>

namespace VeskKit {

namespace {
double scale = 1.0;
}

double animationDurationScale()
{
    return scale;
}

void setAnimationDurationScale(double value)
{
    // Negative scales become 0; NaN and infinity fall back to 1.
    scale = std::isfinite(value) ? std::max(0.0, value) : 1.0;
}

QVariantAnimation* animate(QObject* owner, double seconds, const QEasingCurve& curve,
                           std::function<void(double progress)> step, std::function<void()> completion)
{
    const double scaled = seconds * scale;
    // 0.24 s at scale 0.5 gives 120 ms; at scale 0.001 it rounds to 0 and ends at once.
    const int milliseconds = std::isfinite(scaled) ? int(std::lround(std::max(0.0, scaled) * 1000.0)) : 0;
    if (milliseconds <= 0 || !owner) {
        if (step)
            step(1.0);
        if (completion)
            completion();
        return nullptr;
    }
    auto* animation = new QVariantAnimation(owner);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(milliseconds);
    animation->setEasingCurve(curve);
    QObject::connect(animation, &QVariantAnimation::valueChanged, animation,
                     [step](const QVariant& value) { if (step) step(value.toDouble()); });
    QObject::connect(animation, &QVariantAnimation::finished, animation, [completion] {
        if (completion)
            completion();
    });
    // The animation deletes itself when it ends, so a caller that keeps the pointer needs a
    // QPointer.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

QVariantAnimation* animateSpring(QObject* owner, double seconds, double dampingRatio,
                                 std::function<void(double progress)> step, std::function<void()> completion)
{
    return animate(owner, seconds, springEasingCurve(dampingRatio), std::move(step), std::move(completion));
}

} // namespace VeskKit
