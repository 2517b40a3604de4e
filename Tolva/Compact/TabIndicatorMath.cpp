/*
 * Converts between points along a row of titles and positions among them, using plain numbers and
 * no state. progressAtX() gives a fractional position, indexForProgress() settles such a position
 * on one title, and flickMomentum() gives a signed number of titles to add for a fast flick.
 */
#include "Tolva/Compact/TabIndicatorMath.h"

#include <algorithm>
#include <cmath>

namespace Tolva::TabIndicatorMath {

double progressAtX(const std::vector<double>& middles, double x)
{
    if (middles.empty() || x <= middles.front())
        return 0.0;
    const std::size_t last = middles.size() - 1;
    if (x >= middles.back())
        return static_cast<double>(last);
    // Finds the first middle to the right of x and interpolates from the one before it. With
    // middles 50, 150 and 300, x = 200 lies 50 of 150 past the second, giving 1.33.
    for (std::size_t j = 0; j < last; ++j) {
        if (x >= middles[j + 1])
            continue;
        const double span = middles[j + 1] - middles[j];
        // Coincident or out-of-order middles: the point belongs to the next title.
        if (!(span > 0.0))
            return static_cast<double>(j + 1);
        return static_cast<double>(j) + (x - middles[j]) / span;
    }
    return static_cast<double>(last);
}

int indexForProgress(double progress, int count)
{
    // The finite check must precede the rounding, since lround has no defined result for NaN or
    // infinity. Halves round away from zero, so 1.5 becomes 2, and with two titles is then clamped
    // to 1.
    if (count <= 0 || !std::isfinite(progress))
        return 0;
    return std::clamp(static_cast<int>(std::lround(progress)), 0, count - 1);
}

double flickMomentum(double velocity, double step, int count)
{
    if (count < 2 || !(step > 0.0) || !std::isfinite(velocity))
        return 0.0;
    const double titlesPerSecond = velocity / step;
    if (std::abs(titlesPerSecond) <= 10.0)
        return 0.0;
    // Taking one off the tenth makes the result start from zero at the threshold instead of
    // jumping. With a step of 100, a velocity of 1500 is 15 titles a second and gives 0.5; -1500
    // gives -0.5.
    return velocity >= 0 ? titlesPerSecond / 10.0 - 1.0 : titlesPerSecond / 10.0 + 1.0;
}

} // namespace Tolva::TabIndicatorMath
