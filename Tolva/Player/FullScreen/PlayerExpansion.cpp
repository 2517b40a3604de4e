/*
 * Turns a drag's progress, speed and position into the places, opacities and decisions of the
 * compact player. eased() is the base of placement() and artworkFactor(), so card and artwork move
 * as one up to 1 and resist differently beyond it. morph() and glass() clamp their progress
 * instead, so they hold still past either end. Nothing is stored between calls: what must last,
 * such as the armed state, is passed in by the caller.
 */
#include "Tolva/Player/FullScreen/PlayerExpansion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Tolva::PlayerExpansion {

VeskKit::SpringParameters settleSpring()
{
    VeskKit::SpringParameters spring;
    spring.mass = 1;
    // With a mass of 1 the stiffness is the square of the angular frequency 2π / response, and the
    // damping twice the ratio times that frequency: about 223.8 and 22.1 here.
    spring.stiffness = std::pow(2 * std::numbers::pi / settleResponse, 2);
    spring.damping = 4 * std::numbers::pi * settleDampingRatio / settleResponse;
    spring.initialVelocity = 0;
    return spring;
}

double easeInOut(double t)
{
    return t < 0.5 ? 2 * t * t : 4 * t - 2 * t * t - 1;
}

double eased(double p)
{
    if (!std::isfinite(p))
        return 0;
    // Both outer branches leave the straight part with a slope of 1, so resistance sets in without
    // a jolt. 1.5 gives 1.25, and −1 gives −0.2.
    if (p > 1) {
        const double over = p - 1;
        return 1 + over / (2 * over + 1);
    }
    if (p < 0)
        return p / (4 * std::abs(p) + 1);
    return p;
}

double artworkFactor(double p)
{
    const double e = eased(p);
    if (e <= 1)
        return e;
    const double over = std::max(p - 1, 0.0);
    // The steeper divisor holds the artwork back more than the card: at 1.5 it reaches about 1.07,
    // the card 1.25.
    return 1 + over / (12 * over + 1);
}

Morph morph(double p, double width, bool tall, bool fourInch)
{
    // NaN is replaced first, as std::clamp would pass it through.
    p = std::clamp(std::isfinite(p) ? p : 0.0, 0.0, 1.0);
    const double q = 1 - p;
    Morph m;
    m.sliderScale = 0.24 + 0.76 * easeInOut(p);
    m.sliderLift = 60 * q * q;
    // The time labels stay invisible up to two thirds of the way. Further down, the mini player's
    // row is gone by 0.2 and the title block is full at 0.25.
    m.labelAlpha = 0.66 * std::clamp(3 * p - 2, 0.0, 1.0);
    m.labelShift = 0.32 * width * easeInOut(q);
    m.cornerRadius = 28 - 4 * q;
    m.songInfoAlpha = std::clamp(4 * p, 0.0, 1.0);
    m.miniPlayerAlpha = std::clamp(1 - 5 * p, 0.0, 1.0);
    m.shadowOpacity = float(p) * 0.24;
    const double a = fourInch ? 0.699 : 0.657;
    const double reach = tall ? 75 + 17 : 65 + 11;
    const double rise = tall ? -62 : -69;
    m.songInfoScale = QSizeF(a + (1 - a) * p, 0.64 + 0.36 * p);
    m.songInfoShift = QPointF(reach * q, rise * q);
    m.artistAlbumScale = 1 + 0.115 * q;
    m.artistAlbumShift = QPointF(-q, 0);
    m.miniSubtitleScale = 1 - 0.095 * p;
    m.miniSubtitleShift = QPointF(0, 2.25 * p);
    m.miniPlayerScale = 1 + (fourInch ? 0.4 : 0.52) * p;
    m.miniPlayerShift = QPointF((tall ? -65.5 : -55.5) * p, (tall ? 18 : 15.6) * p);
    return m;
}

Glass glass(double p, bool dark)
{
    p = std::clamp(std::isfinite(p) ? p : 0.0, 0.0, 1.0);
    const double collapsed = dark ? 0.36 : 0.76;
    const double expanded = dark ? 0.14 : 0.32;
    Glass g;
    g.tintAlpha = collapsed + (expanded - collapsed) * p;
    g.shadowOffset = 5 * (1 - p);
    g.shadowRadius = 72 - 48 * p;
    return g;
}

Placement placement(double p, double cardTravel)
{
    const double e = eased(p);
    Placement placed;
    placed.rise = cardTravel * std::min(e, 1.0);
    placed.overshoot = e > 1 ? cardTravel * (e - 1) : 0;
    // Exact comparison works because eased() returns 1 unchanged; a card pulled past 1 does not
    // match.
    placed.timeSliderTakesInput = e == 1;
    return placed;
}

double artworkScale(double factor)
{
    return 0.9 + 0.1 * factor;
}

double artworkDrop(double factor, double artworkTravel, double cardTravel)
{
    return (artworkTravel - cardTravel) * (1 - factor);
}

Settle settle(bool wasExpanded, double progress, double initialProgress, double velocity, bool couldBeTap)
{
    const double v = -velocity / velocityDivisor; // positive upwards
    Settle result;
    bool decided = false;
    if (!wasExpanded) {
        // Any upward speed is enough to expand, however short the drag. Released at rest, 0.35
        // expands, while 0.3 goes back to where the drag began.
        decided = v > 0 || progress > settleTravel;
        result.target = decided ? 1 : initialProgress;
    } else {
        decided = v < 0 || progress < 1 - settleTravel;
        result.target = decided ? 0 : initialProgress;
    }
    const double shown = std::clamp(progress, 0.0, 1.0);
    // Compared with the clamped progress, so a pull to 1.2 that settles at 1 runs no blur.
    result.animatesBlur = (decided && result.target != shown) || (progress > 0 && progress < 1);
    result.backdropTakesTouches = result.target != 0;
    if (couldBeTap)
        result.target = 1;
    return result;
}

bool staysTap(double initialProgress, double verticalTranslation)
{
    return initialProgress == 0 && std::abs(verticalTranslation) < tapSlop;
}

bool armed(bool wasArmed, double progress)
{
    if (progress > triggerProgress)
        return true;
    if (progress < triggerProgress)
        return false;
    return wasArmed;
}

PlayerSecondaryMode modeUnder(double x, double width)
{
    return x >= lyricsEdge * width ? PlayerSecondaryMode::lyrics : PlayerSecondaryMode::upNext;
}

double dismissProgress(double verticalTranslation, double travel)
{
    // Written as a negation so that a NaN travel also ends at 0.
    if (!(travel > 0) || !std::isfinite(verticalTranslation))
        return 0;
    // 100 points down over a travel of 500 give 0.12, still under the dismiss threshold.
    return verticalTranslation / travel * dismissRatio;
}

double introFraction(double dismiss)
{
    if (dismiss < 0)
        return 1;
    return dismiss > 1 ? 0 : 1 - dismiss;
}

Release release(double dismiss)
{
    if (dismiss < dismissThreshold)
        return Release::stays;
    return dismiss <= 1 ? Release::leaves : Release::collapses;
}

double upwardRubberBand(double verticalTranslation, double limit)
{
    if (!(verticalTranslation < 0) || !(limit > 0))
        return 0;
    const double pulled = -verticalTranslation;
    // Half the limit is reached when the pull equals it: 40 points against a limit of 40 lift by
    // 20.
    return -limit * (1 - 1 / (1 + pulled / limit));
}

} // namespace Tolva::PlayerExpansion
