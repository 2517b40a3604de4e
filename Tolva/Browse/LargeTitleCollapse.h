#pragma once

namespace Tolva {

// How a large title above a list gives way as the list scrolls up: its area shrinks from 55 to 44
// points, the title scales down to two thirds while it slides a little, and once it is at its smallest
// it sits on a pill. Pure numbers; `scrolled` is how far the list's content has moved up from its top
// (negative when pulled below it).
struct LargeTitleCollapse {
    static constexpr double fullHeight = 55.0;
    static constexpr double smallHeight = 44.0;
    static constexpr double minScale = 0.67;
    // The distance over which the title scales.
    static constexpr double scaleDistance = 10.0;
    static constexpr double slide = 6.0;

    double height = fullHeight;
    double scale = 1.0;
    double translation = 0.0; // down, in the scaled title's own points
    bool isMinimized = false;

    static LargeTitleCollapse at(double scrolled);
};

} // namespace Tolva
