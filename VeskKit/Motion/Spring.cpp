/*
 * Solves a damped spring's motion in closed form and offers it as an animation curve.
 * springEasingCurve gives Qt a plain function that calls springEasing, which builds a one-second
 * spring with springForDuration and samples it with springProgress. Nothing is kept between calls,
 * so fractions can be sampled in any order.
 */
#include "VeskKit/Motion/Spring.h"

#include <algorithm>
#include <cmath>

namespace VeskKit {

double SpringParameters::dampingRatio() const
{
    return damping / (2.0 * std::sqrt(std::max(stiffness * mass, 1e-12)));
}

double SpringParameters::angularFrequency() const
{
    return std::sqrt(stiffness / std::max(mass, 1e-12));
}

double springProgress(const SpringParameters& spring, double seconds)
{
    // The negated test also sends a NaN time to 0.
    if (!(seconds > 0.0))
        return 0.0;
    const double omega = spring.angularFrequency();
    const double zeta = spring.dampingRatio();
    const double v0 = spring.initialVelocity;
    const double t = seconds;
    // y is the distance still to go: y(0) = 1, y'(0) = −v0.
    double y = 0.0;
    // Close to ratio 1 the other two forms would divide by almost zero (omegaD, or r2 − r1).
    if (std::abs(zeta - 1.0) < 1e-9) {
        y = (1.0 + (omega - v0) * t) * std::exp(-omega * t);
    } else if (zeta < 1.0) {
        const double omegaD = omega * std::sqrt(1.0 - zeta * zeta);
        const double b = (zeta * omega - v0) / omegaD;
        y = std::exp(-zeta * omega * t) * (std::cos(omegaD * t) + b * std::sin(omegaD * t));
    } else {
        const double root = std::sqrt(zeta * zeta - 1.0);
        const double r1 = -omega * (zeta - root);
        const double r2 = -omega * (zeta + root);
        const double c2 = (-v0 - r1) / (r2 - r1);
        const double c1 = 1.0 - c2;
        y = c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t);
    }
    return 1.0 - y;
}

SpringParameters springForDuration(double duration, double dampingRatio)
{
    const double zeta = std::clamp(dampingRatio, 0.05, 1.0);
    // ω chosen so the envelope (1 + ωt)·e^(−ζωt) has fallen to 0.1 % at the end of the duration.
    const double settle = 9.233 / zeta;
    // Ratio 1 over 0.32 s gives ω ≈ 28.9, hence stiffness ≈ 833 and damping ≈ 57.7.
    const double omega = settle / std::max(duration, 1e-6);
    SpringParameters spring;
    spring.mass = 1.0;
    spring.stiffness = omega * omega;
    spring.damping = 2.0 * zeta * omega;
    return spring;
}

double springEasing(double dampingRatio, double fraction)
{
    if (!(fraction > 0.0))
        return 0.0;
    // The spring itself is still about 0.1 % short here, so the end is set to exactly 1.
    if (fraction >= 1.0)
        return 1.0;
    return springProgress(springForDuration(1.0, dampingRatio), fraction);
}

namespace {
qreal critical(qreal x) { return springEasing(1.0, x); }
qreal ratio086(qreal x) { return springEasing(0.86, x); }
} // namespace

QEasingCurve springEasingCurve(double dampingRatio)
{
    QEasingCurve curve;
    // 0.93 lies halfway between the two curves: 0.9 takes the 0.86 one, 0.95 the critical one.
    curve.setCustomType(dampingRatio < 0.93 ? &ratio086 : &critical);
    return curve;
}

} // namespace VeskKit
