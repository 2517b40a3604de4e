#pragma once

#include <QEasingCurve>

namespace VeskKit {

// A mass on a spring pulled from 0 to 1: the progress at a time in seconds, starting at rest at 0 with the
// initial velocity (units of the whole distance per second). Under-, critically and over-damped springs
// are all solved in closed form, so the curve is exact at any frame rate.
struct SpringParameters {
    double mass = 1.0;
    double stiffness = 100.0;
    double damping = 10.0;
    double initialVelocity = 0.0;

    double dampingRatio() const;
    double angularFrequency() const;
};
double springProgress(const SpringParameters& spring, double seconds);

// The spring of an animation given as a duration and a damping ratio: it has all but settled (within
// 0.1 %) when the duration ends. Ratio 1 never overshoots; below 1 it overshoots and comes back.
SpringParameters springForDuration(double duration, double dampingRatio);

// The progress of such an animation at a fraction of its duration: 0 at 0, exactly 1 at 1 and after.
double springEasing(double dampingRatio, double fraction);

// The same as a Qt easing curve for QVariantAnimation. Qt's custom curves are plain function pointers,
// so the ratios the kit uses have one function each; any other ratio falls back to the nearest.
QEasingCurve springEasingCurve(double dampingRatio);

} // namespace VeskKit
