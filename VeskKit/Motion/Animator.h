#pragma once

#include <QEasingCurve>
#include <QPointer>
#include <QVariantAnimation>

#include <functional>

namespace VeskKit {

// Every duration of the kit is multiplied by this (the animation speed setting); tests set 0 so that
// every animation ends at once, synchronously. GUI thread only.
double animationDurationScale();
void setAnimationDurationScale(double scale);

// Runs the step with the eased progress (0 → 1) over the duration, then the completion. With a scaled
// duration of 0 the step runs once with 1 and the completion follows at once; nullptr is answered then.
// The animation belongs to the owner and dies with it. Stopping it (stop()) skips the completion.
QVariantAnimation* animate(QObject* owner, double seconds, const QEasingCurve& curve,
                           std::function<void(double progress)> step, std::function<void()> completion = {});

// A property animator of the given duration and damping ratio.
QVariantAnimation* animateSpring(QObject* owner, double seconds, double dampingRatio,
                                 std::function<void(double progress)> step, std::function<void()> completion = {});

// Linear interpolation.
inline double mix(double from, double to, double progress) { return from + (to - from) * progress; }

} // namespace VeskKit
