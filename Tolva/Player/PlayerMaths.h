#pragma once

#include "TolvaCore/Playback/Queue/QueueTypes.h"

#include <QString>

#include <optional>

// The player screens' arithmetic, kept apart from the widgets so it can be checked on its own.
namespace Tolva::PlayerMaths {

// A fraction for a slider: inside 0…1, and 0 for a value that is not a number.
double clampProgress(double value);
// The volume row's symbol for the bar: an outline while it cannot be used, no wave at silence, then
// one, two or three waves from a third and two thirds up.
QString volumeSymbol(bool enabled, double level);
// A finite value clamped into low…high; not a number or infinite, the fallback.
double clampedOr(double value, double fallback, double low, double high);

// A playing position as the screens show it: not a number or not positive reads as 0.
double shownTime(double seconds);

// The elapsed and remaining labels for a position x in a song of the given length, and the fraction
// played (the length counts as at least 1 s, so a song without one never divides by 0).
struct TimeLabels {
    QString elapsed;
    QString remaining; // with its minus sign
};
TimeLabels timeLabels(double position, double totalDuration);
double playedFraction(double time, std::optional<double> duration);

// Where a press or drag on a slider's track puts its fraction. Absolute: under the pointer. Relative:
// moved by the pointer's travel since the press, from where it stood before.
struct SliderPress {
    double initialPosition = 0; // fraction of the track under the press
    double progressBefore = 0;
};
double trackFraction(double x, double leftInset, double trackWidth);
double progressForPointer(double position, bool relative, const SliderPress& press);
// A pointer that wandered this far above or below the bar ends the drag.
bool leavesSlider(double y, double barHeight);
// Released within this much travel (a fraction of the track), a press counts as a tap.
inline constexpr double tapTravel = 0.01;

// The bar's arrangements by its width: compact below 840 points, compressed below 700.
struct BarArrangement {
    bool compact = false;
    bool compressed = false;
    bool operator==(const BarArrangement&) const = default;
};
BarArrangement barArrangement(double width);

// The repeat button's cycle: off, all, and one only when repeating a song is allowed; a mode outside
// the cycle goes back to off.
RepeatMode nextRepeatMode(RepeatMode current, bool allowsRepeatOne);

// A press-and-drag on the full-screen artwork closes it past 128 points or faster than 960 points/s.
bool closesFullScreen(double dragDistance, double velocity);

// The volume a slider position of 0…100 stands for, and back.
float volumeForSlider(int position);
int sliderForVolume(float volume);

} // namespace Tolva::PlayerMaths
