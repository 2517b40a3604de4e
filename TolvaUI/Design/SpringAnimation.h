#pragma once

#include <functional>

class QObject;
class QVariantAnimation;

namespace Tolva {

// Runs step(t) for t from 0 to 1 over the duration (seconds) along a spring of the damping ratio, then the
// completion. A zero duration, or animations switched off, runs step(1) and the completion at once. The
// animation belongs to the owner and stops with it. GUI thread only.
QVariantAnimation* springAnimate(QObject* owner, double duration, double dampingRatio, std::function<void(double)> step,
                                 std::function<void()> completion = {});

// Tests switch animations off so that end states show at once.
void setAnimationsEnabled(bool enabled);
bool animationsEnabled();

// Linear interpolation helpers for steps.
double interpolate(double from, double to, double t);

} // namespace Tolva
