#pragma once

#include <QColor>

#include <optional>
#include <vector>

// What the content's scroll distance does to a pane's bar and large title. Pure functions.
namespace VeskKit::ScrollEffects {

enum class LargeTitleStyle { standard = 0, inline_ = 1 };

struct DimmingGradientStop {
    double location = 0.0;
    double opacity = 0.0;
    bool operator==(const DimmingGradientStop&) const = default;
};
const std::vector<DimmingGradientStop>& defaultDimmingGradient();

struct TitleInputs {
    double scrollDistance = 0.0;   // s: 0 at the top, positive once content is under the bar
    double largeTitleHeight = 54.0;
    bool wantsLargeTitleNavBarBehavior = false;
    bool usesStandardLargeTitle = false;
    double barHeight = 56.0;      // b
    double topInset = 0.0;        // t
};

struct TitleEffect {
    bool barTitleHidden = false;
    double largeTitleContainerHeight = 0.0;
    double indicatorTopInset = 0.0;
    double largeTitleScale = 1.0;
    double largeTitleAlpha = 1.0; // may exceed 1 when pulled down: shown as 1
};
// None when the pane has no large-title behaviour to drive.
std::optional<TitleEffect> titleEffect(const TitleInputs& inputs);

// The top content inset the wrapper gives the scroll view: bar + large title + top inset.
double contentTopInset(double barHeight, double largeTitleHeightWhenStandard, double topInset);

// The inline large title's scale: 1 at rest, normal/large from 40 points on; never smaller than what
// fitting the label already shrinks it to. The desktop keeps 1.
double inlineTitleScale(double scrollDistance, double normalSize, double largeSize, double labelWidth,
                        double naturalWidth, bool isDesktop);

// The fade mask's colour alpha for each stop: opaque at the top of the content, faded once scrolled.
std::vector<double> maskAlphas(const std::vector<DimmingGradientStop>& stops, bool scrolled, double boost = 1.24);
// The mask's stop locations over the band height for a mask of the given height.
std::vector<double> maskLocations(const std::vector<DimmingGradientStop>& stops, double bandHeight, double maskHeight);
// The ease of the mask colour animation: 2e² then 1 − (2 − 2e)²/2.
double maskColorEase(double elapsedFraction);

} // namespace VeskKit::ScrollEffects
