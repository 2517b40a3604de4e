#pragma once

#include <optional>

// Timing helpers for the interface's animations: pure functions of time.
namespace Tolva::Motion {

struct SpringTiming {
    double mass = 1.0;
    double stiffness = 0.0;
    double damping = 0.0;
    double initialVelocity = 0.0;
};

// Mass 1, stiffness (2π / response)², damping 4π × dampingRatio / response; none for a negative ratio
// or a response that is not positive.
std::optional<SpringTiming> springTiming(double dampingRatio, double response);

// Progress 0…1 of a critically or under-damped spring released at rest from 0 towards 1, at time t
// (seconds) of an animation that lasts duration seconds; the same shape the property animators use.
double springProgress(double dampingRatio, double duration, double t);

namespace Easing {
double quadraticIn(double t);
double quadraticOut(double t);
double quadraticInOut(double t);
double cubicIn(double t);
double cubicOut(double t);
double cubicInOut(double t);
} // namespace Easing

} // namespace Tolva::Motion
