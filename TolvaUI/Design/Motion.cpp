#include "TolvaUI/Design/Motion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Tolva::Motion {

std::optional<SpringTiming> springTiming(double dampingRatio, double response)
{
    if (!(dampingRatio >= 0.0) || !(response > 0.0))
        return std::nullopt;
    const double pi = std::numbers::pi;
    return SpringTiming{1.0, std::pow(2.0 * pi / response, 2.0), 4.0 * pi * dampingRatio / response, 0.0};
}

double springProgress(double dampingRatio, double duration, double t)
{
    if (!(duration > 0.0) || t >= duration)
        return 1.0;
    if (t <= 0.0)
        return 0.0;
    // A spring whose motion has settled (to about 0.1 %) when the duration ends.
    const double zeta = std::clamp(dampingRatio, 0.05, 1.0);
    const double omega = 6.9 / (zeta * duration);
    if (zeta >= 1.0)
        return 1.0 - std::exp(-omega * t) * (1.0 + omega * t);
    const double omegaD = omega * std::sqrt(1.0 - zeta * zeta);
    return 1.0
        - std::exp(-zeta * omega * t) * (std::cos(omegaD * t) + zeta * omega / omegaD * std::sin(omegaD * t));
}

namespace Easing {
double quadraticIn(double t) { return t * t; }
double quadraticOut(double t) { return t * (2.0 - t); }
double quadraticInOut(double t) { return t < 0.5 ? 2.0 * t * t : 4.0 * t - 2.0 * t * t - 1.0; }
double cubicIn(double t) { return t * t * t; }
double cubicOut(double t) { return std::pow(t - 1.0, 3.0) + 1.0; }
double cubicInOut(double t) { return t < 0.5 ? 4.0 * t * t * t : 0.5 * std::pow(2.0 * t - 2.0, 3.0) + 1.0; }
} // namespace Easing

} // namespace Tolva::Motion
