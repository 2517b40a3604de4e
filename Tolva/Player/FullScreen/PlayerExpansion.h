#pragma once

#include "Tolva/Player/FullScreen/PlayerAnimationCoordinator.h"

#include "VeskKit/Motion/Spring.h"

#include <QPointF>
#include <QSizeF>

// The compact player's movement as numbers: one progress (0 collapsed to the mini player, 1 expanded,
// beyond either end only while a drag lasts) places every moving part; a released drag settles by its
// travel and speed; a pull past the expanded state arms a secondary mode. Pure, so every rule is checked
// on its own.
namespace Tolva::PlayerExpansion {

inline constexpr double velocityDivisor = 2400;   // points per second into progress per second
inline constexpr double settleTravel = 0.32;       // of the travel, to change state on release
inline constexpr double triggerProgress = 1.42;    // a pull past this arms a secondary mode
inline constexpr double lyricsEdge = 0.666;        // of the width: right of it the pull opens lyrics
inline constexpr double dismissRatio = 0.6;        // drag down over the travel, for leaving a mode
inline constexpr double dismissThreshold = 0.14;   // released under this, a mode stays
inline constexpr double tapSlop = 4;                // points a touch may move and still be a tap
inline constexpr double expansionSeconds = 0.42;
inline constexpr double settleDampingRatio = 0.74;
inline constexpr double settleResponse = 0.42;

// The spring a released drag settles on: response 0.42 s, damping ratio 0.74, from rest (the release's
// speed chooses the target, not the spring's start).
VeskKit::SpringParameters settleSpring();

// The shared ease in and out: 2t² below one half, else 4t − 2t² − 1.
double easeInOut(double t);

// The progress as the card follows it: itself inside 0…1, resisting beyond (towards 1.5 above,
// −0.25 below).
double eased(double progress);
// The artwork's share of the expansion: resists sooner above 1 (towards 1 + 1/12).
double artworkFactor(double progress);

// Between the mini player and the card, for a progress inside 0…1.
struct Morph {
    double sliderScale = 1;     // the time slider, from 0.24 collapsed
    double sliderLift = 0;      // points the slider is lifted before scaling
    double labelAlpha = 0;      // the time labels
    double labelShift = 0;      // points each time label is pushed towards the middle
    double cornerRadius = 28;   // the card's
    double songInfoAlpha = 1;   // the card's title and artist
    double miniPlayerAlpha = 0; // the mini player's row
    double shadowOpacity = 0;   // the card's and artwork's, when the minimised shadow is suppressed
    // The card's title block grows from the mini player's place (scaled about its left middle, then
    // moved), and its artist and album row shrinks into it.
    QSizeF songInfoScale{1, 1};
    QPointF songInfoShift;
    double artistAlbumScale = 1;
    QPointF artistAlbumShift;
    // The mini player's row grows and moves towards the card's title as it fades; its subtitle shrinks.
    double miniPlayerScale = 1;
    QPointF miniPlayerShift;
    double miniSubtitleScale = 1;
    QPointF miniSubtitleShift;
};
// `tall`: a screen at least 812 points high, `fourInch`: one under 600, each placing the morph by its own
// measures.
Morph morph(double progress, double width, bool tall = true, bool fourInch = false);

// The card's glass for a progress inside 0…1: the palette's primary colour laid over the card, stronger
// collapsed (light 0.76 to 0.32, dark 0.36 to 0.14), and a shadow that lies lower and softer collapsed
// (offset 5 to 0 points, radius 72 to 24).
struct Glass {
    double tintAlpha = 0.32;
    double shadowOffset = 0;
    double shadowRadius = 24;
    double shadowOpacity = 0.24;
};
Glass glass(double progress, bool dark);

// Where the card stands for a progress, over the distance it moves between collapsed and expanded.
struct Placement {
    double rise = 0;       // above its collapsed place: cardTravel × min(e, 1), negative below 0
    double overshoot = 0;  // further up while pulled past expanded
    bool timeSliderTakesInput = false;
};
Placement placement(double progress, double cardTravel);

// The artwork's scale and how far it is pushed down, for an artwork factor.
double artworkScale(double factor);
double artworkDrop(double factor, double artworkTravel, double cardTravel);

// Where a released drag settles. The velocity is vertical, downwards positive; a drag that could still
// be a tap (a touch on the collapsed player that barely moved) always expands.
struct Settle {
    double target = 0;
    bool animatesBlur = false;      // the backdrop's blur runs towards the target
    bool backdropTakesTouches = true;
};
Settle settle(bool wasExpanded, double progress, double initialProgress, double velocity, bool couldBeTap);

// A touch stays a possible tap while it began collapsed and moved less than the slop.
bool staysTap(double initialProgress, double verticalTranslation);

// Whether the pull arms a secondary mode: past the trigger it arms, under it disarms, at it stays.
bool armed(bool wasArmed, double progress);
// The mode a pull arms, by where the finger is across the width.
PlayerSecondaryMode modeUnder(double x, double width);

// A drag in a secondary mode: its ratio, what scrubs the intro back, and what its release does.
double dismissProgress(double verticalTranslation, double travel);
double introFraction(double dismiss);
enum class Release { stays, leaves, collapses };
Release release(double dismiss);
// An upward drag in a secondary mode lifts the card with resistance, measured from the drag's start and
// never beyond the limit; it springs back on release.
double upwardRubberBand(double verticalTranslation, double limit);

} // namespace Tolva::PlayerExpansion
