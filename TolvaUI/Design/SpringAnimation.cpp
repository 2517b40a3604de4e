/*
 * Drives a step callback along a spring by running a linear 0 to 1 QVariantAnimation and shaping
 * its value with Motion::springProgress. One global switch decides whether new animations run at
 * all; those already running are unaffected.
 */
#include "TolvaUI/Design/SpringAnimation.h"

#include "TolvaUI/Design/Motion.h"

#include <QEasingCurve>
#include <QVariantAnimation>

#include <cmath>
#include <memory>

namespace Tolva {

namespace {
bool enabled = true;
} // namespace

void setAnimationsEnabled(bool value)
{
    enabled = value;
}

bool animationsEnabled()
{
    return enabled;
}

double interpolate(double from, double to, double t)
{
    return from + (to - from) * t;
}

QVariantAnimation* springAnimate(QObject* owner, double duration, double dampingRatio, std::function<void(double)> step,
                                 std::function<void()> completion)
{
    // The callbacks run before this returns, and the caller gets null instead of an animation.
    if (!enabled || !(duration > 0.0) || !owner) {
        if (step)
            step(1.0);
        if (completion)
            completion();
        return nullptr;
    }
    auto* animation = new QVariantAnimation(owner);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(static_cast<int>(std::lround(duration * 1000.0)));
    QObject::connect(animation, &QVariantAnimation::valueChanged, animation, [step, dampingRatio, duration](const QVariant& value) {
        if (step)
            step(Motion::springProgress(dampingRatio, duration, value.toDouble() * duration));
    });
    // Ends exactly on 1 whatever the spring's last value was. An animation stopped early does not
    // emit finished, so its completion does not run.
    QObject::connect(animation, &QVariantAnimation::finished, animation, [step, completion] {
        if (step)
            step(1.0);
        if (completion)
            completion();
    });
    // The animation deletes itself once stopped, so a caller that keeps the returned pointer needs
    // a QPointer.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

} // namespace Tolva
