/*
 * Turns scroll distances, heights and widths into the numbers that drive the large title's
 * collapse and the fading of content under the bar. Each function works from its arguments alone
 * and touches no widget. The stops fed to maskAlphas and maskLocations give two lists in the same
 * order, to be paired by index.
 */
#include "VeskKit/Pane/ScrollEffects.h"

#include <algorithm>
#include <cmath>

namespace VeskKit::ScrollEffects {

const std::vector<DimmingGradientStop>& defaultDimmingGradient()
{
    // Built on the first call and never changed, so the returned reference stays valid between
    // calls.
    static const std::vector<DimmingGradientStop> stops{
        {0.1, 1.0}, {0.45, 0.88}, {0.7, 0.64}, {0.8, 0.5}, {0.92, 0.26}, {1.0, 0.0}};
    return stops;
}

std::optional<TitleEffect> titleEffect(const TitleInputs& in)
{
    double h = 0.0;
    if (in.usesStandardLargeTitle)
        h = in.wantsLargeTitleNavBarBehavior ? 84.0 : 15.0;
    else if (in.wantsLargeTitleNavBarBehavior)
        h = 84.0;
    else
        return std::nullopt;
    const double s = in.scrollDistance;
    const double d = in.largeTitleHeight - h;
    TitleEffect effect;
    effect.barTitleHidden = d > s;
    effect.largeTitleContainerHeight = std::max(in.largeTitleHeight - s, 0.0);
    effect.indicatorTopInset = effect.largeTitleContainerHeight + in.barHeight + in.topInset;
    // A zero band (height equal to the threshold) would divide by zero: the title is then simply gone
    // once scrolled and whole otherwise.
    const double r = d != 0.0 ? s / d : (s > 0.0 ? 1.0 : (s < 0.0 ? -1.0 : 0.0));
    // With height 54 and threshold 15, d is 39: scrolling 39 gives k 0 and scale 0.75, while
    // pulling down 39 gives k 1.25 and scale 1.0625. k is not clamped, so the alpha can leave 0 to
    // 1.
    const double k = r >= 0.0 ? 1.0 - r : 1.0 - r / 4.0;
    effect.largeTitleScale = 0.75 + k / 4.0;
    effect.largeTitleAlpha = k;
    return effect;
}

double contentTopInset(double barHeight, double largeTitleHeightWhenStandard, double topInset)
{
    return barHeight + largeTitleHeightWhenStandard + topInset;
}

double inlineTitleScale(double d, double n, double large, double w, double w0, bool isDesktop)
{
    if (isDesktop || !(large > 0.0))
        return 1.0;
    const double ratio = n / large;
    const double q = d / 40.0;
    // For n 17 and large 34, d 20 gives 0.75; from d 40 on it stays at 0.5.
    double s = std::min(1.0, std::max(ratio, ratio + (1.0 - ratio) * (1.0 - q)));
    if (w0 > 0.0 && w > 0.0 && w / w0 < 1.0)
        s = std::max(s, ratio / (w / w0));
    return s;
}

std::vector<double> maskAlphas(const std::vector<DimmingGradientStop>& stops, bool scrolled, double boost)
{
    std::vector<double> alphas;
    alphas.reserve(stops.size());
    for (const DimmingGradientStop& stop : stops)
        alphas.push_back(scrolled ? 1.0 - std::min(stop.opacity * boost, 0.98) : 1.0);
    return alphas;
}

std::vector<double> maskLocations(const std::vector<DimmingGradientStop>& stops, double band, double maskHeight)
{
    std::vector<double> locations;
    locations.reserve(stops.size());
    for (const DimmingGradientStop& stop : stops)
        locations.push_back(stop.location * band / std::max(1.0, maskHeight));
    return locations;
}

double maskColorEase(double e)
{
    e = std::clamp(e, 0.0, 1.0);
    // Both halves meet at 0.5; 0.25 gives 0.125 and 0.75 gives 0.875.
    return e < 0.5 ? 2.0 * e * e : 1.0 - (2.0 - 2.0 * e) * (2.0 - 2.0 * e) / 2.0;
}

} // namespace VeskKit::ScrollEffects
