#pragma once

#include "TolvaModel/Lyrics/TimedLyrics.h"

#include <optional>
#include <vector>

namespace Tolva {

// A line is current from this long before its time stamp, so it is lit as it is sung.
inline constexpr double lyricLookAhead = 0.42;

// The current line at a playing time: the last line (by index) whose time has come, counting the
// look-ahead; none before the first line's time or without lines. Lines without a number never match.
std::optional<int> currentLyricLine(const std::vector<TimedLyric>& lines, double time);

} // namespace Tolva
