#pragma once

namespace VeskKit {

// A zoom pulled past its bounds gives way less the further it goes, as a rubber band: the overshoot d
// shows as d / (stiffness · d + 1), never more than 1 / stiffness.
inline double rubberBandedScale(double scale, double low, double high, double stiffness)
{
    if (scale < low) {
        const double under = low - scale;
        return low - under / (stiffness * under + 1.0);
    }
    if (scale > high) {
        const double over = scale - high;
        return high + over / (stiffness * over + 1.0);
    }
    return scale;
}

} // namespace VeskKit
