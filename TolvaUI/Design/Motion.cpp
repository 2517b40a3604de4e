/*
 * Computes spring parameters and easing values from numbers alone, with no state, so calls can
 * come in any order.
 */
#include "TolvaUI/Design/Motion.h"

#include "VeskKit/Motion/Spring.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Tolva::Motion {

std::optional<SpringTiming> springTiming(double dampingRatio, double response)
{
    // Written as negated comparisons so that NaN is refused too. A ratio of 1 with a response of
    // 0.5 gives stiffness (4π)² ≈ 157.9 and damping 8π ≈ 25.1.
    if (!(dampingRatio >= 0.0) || !(response > 0.0))
        return std::nullopt;
    const double pi = std::numbers::pi;
    return SpringTiming{1.0, std::pow(2.0 * pi / response, 2.0), 4.0 * pi * dampingRatio / response, 0.0};
}

double springProgress(double dampingRatio, double duration, double t)
{
    // Without a positive duration the spring counts as arrived, which also avoids dividing by
    // zero.
    if (!(duration > 0.0))
        return 1.0;
    return VeskKit::springEasing(dampingRatio, t / duration);
}

namespace Easing {
double quadraticIn(double t) { return t * t; }
double quadraticOut(double t) { return t * (2.0 - t); }
// Both halves give 0.5 at t = 0.5, so the curve has no jump where they meet.
double quadraticInOut(double t) { return t < 0.5 ? 2.0 * t * t : 4.0 * t - 2.0 * t * t - 1.0; }
double cubicIn(double t) { return t * t * t; }
double cubicOut(double t) { return std::pow(t - 1.0, 3.0) + 1.0; }
double cubicInOut(double t) { return t < 0.5 ? 4.0 * t * t * t : 0.5 * std::pow(2.0 * t - 2.0, 3.0) + 1.0; }
} // namespace Easing

} // namespace Tolva::Motion
