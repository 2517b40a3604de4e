/*
 * Holds the calculations behind the player's labels, sliders, gestures and volume as functions
 * without state. Most of their care goes to odd input: several comparisons are written so that a
 * value that is not a number takes the harmless branch, because std::clamp would pass it through.
 */
#include "Tolva/Player/PlayerMaths.h"

#include "TolvaUI/Text/DisplayUtilities.h"

#include <algorithm>
#include <cmath>

namespace Tolva::PlayerMaths {

QString volumeSymbol(bool enabled, double level)
{
    if (!enabled)
        return QStringLiteral("speaker.slash");
    // The negated comparison is also true for a value that is not a number, which so reads as
    // silence.
    if (!(level > 0))
        return QStringLiteral("speaker.fill");
    if (level < 0.333)
        return QStringLiteral("speaker.wave.1.fill");
    return level < 0.666 ? QStringLiteral("speaker.wave.2.fill") : QStringLiteral("speaker.wave.3.fill");
}

double clampedOr(double value, double fallback, double low, double high)
{
    return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

double clampProgress(double value)
{
    if (std::isnan(value))
        return 0;
    // Infinity is clamped to 1 here, while clampedOr would return its fallback.
    return std::clamp(value, 0.0, 1.0);
}

double shownTime(double seconds)
{
    return std::isnan(seconds) || seconds <= 0 ? 0 : seconds;
}

TimeLabels timeLabels(double position, double totalDuration)
{
    // Whole seconds towards zero, so 59.9 s reads 0:59 and the rest of a 180 s song −2:00.
    const double elapsed = std::trunc(shownTime(position));
    // The untruncated times are subtracted: 180 - 59.9 = 120.1 gives 120, whereas taking off the
    // truncated 59 would give 121. A position past the end leaves 0.
    const double remaining = std::trunc(std::max(0.0, shownTime(totalDuration) - shownTime(position)));
    return {DisplayUtilities::durationString(elapsed), DisplayUtilities::durationString(remaining, true)};
}

double playedFraction(double time, std::optional<double> duration)
{
    const double length = std::max(1.0, duration.value_or(1.0));
    return shownTime(time) / length;
}

double trackFraction(double x, double leftInset, double trackWidth)
{
    if (!(trackWidth > 0))
        return 0;
    // Not clamped: x 10 with inset 20 and width 200 gives -0.05. progressForPointer clamps after
    // adding the travel.
    return (x - leftInset) / trackWidth;
}

double progressForPointer(double position, bool relative, const SliderPress& press)
{
    // A press at 0.40 with the progress at 0.70, dragged to 0.55, gives 0.85 when relative and
    // 0.55 when absolute.
    const double value = relative ? position - press.initialPosition + press.progressBefore : position;
    return clampProgress(value);
}

bool leavesSlider(double y, double barHeight)
{
    // For a bar 24 high the limit is 28.8 beyond either edge, so y at or below -28.8, or from 52.8
    // on.
    return std::max(-y, y - barHeight) >= barHeight * 1.2;
}

BarArrangement barArrangement(double width)
{
    return {width < 840, width < 700};
}

RepeatMode nextRepeatMode(RepeatMode current, bool allowsRepeatOne)
{
    switch (current) {
    case RepeatMode::off:
        return RepeatMode::all;
    case RepeatMode::all:
        return allowsRepeatOne ? RepeatMode::one : RepeatMode::off;
    case RepeatMode::one:
        return RepeatMode::off;
    }
    return RepeatMode::off;
}

bool closesFullScreen(double dragDistance, double velocity)
{
    return dragDistance > 128 || velocity > 960;
}

float volumeForSlider(int position)
{
    return static_cast<float>(std::clamp(position, 0, 100)) / 100.0f;
}

int sliderForVolume(float volume)
{
    // Needed before the conversion: a value that is not a number survives the clamp, and lround
    // has no defined result for it.
    if (std::isnan(volume))
        return 0;
    // Rounding, not cutting off, brings each position from 0 to 100 back to itself after
    // volumeForSlider.
    return static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * 100.0f));
}

} // namespace Tolva::PlayerMaths
