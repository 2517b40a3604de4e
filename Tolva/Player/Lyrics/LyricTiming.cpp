/*
 * Finds the lyric line to light by scanning backwards from the last one, so the highest index wins
 * among lines that share a time.
 */
#include "Tolva/Player/Lyrics/LyricTiming.h"

#include <cmath>

namespace Tolva {

std::optional<int> currentLyricLine(const std::vector<TimedLyric>& lines, double time)
{
    if (lines.empty())
        return std::nullopt;
    // With lines at 10 and 12 seconds, a time of 11.6 gives 12.02 and so index 1.
    const double target = time + lyricLookAhead;
    if (lines.front().time > target)
        return std::nullopt;
    for (int i = static_cast<int>(lines.size()) - 1; i >= 0; --i) {
        const double at = lines[static_cast<std::size_t>(i)].time;
        if (!std::isnan(at) && at <= target)
            return i;
    }
    return std::nullopt;
}

} // namespace Tolva
