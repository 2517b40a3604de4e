/*
 * Maps a scroll distance to the title's geometry; at 5 points the height is 50, the scale 0.835
 * and the slide 3.
 */
#include "Tolva/Browse/LargeTitleCollapse.h"

#include <algorithm>

namespace Tolva {

LargeTitleCollapse LargeTitleCollapse::at(double scrolled)
{
    LargeTitleCollapse collapse;
    collapse.height = std::max(smallHeight, (1.0 - scrolled / fullHeight) * fullHeight);
    const double progress = std::clamp(scrolled / scaleDistance, 0.0, 1.0);
    collapse.scale = std::min(1.0, std::max(minScale, (1.0 - minScale) * (1.0 - progress) + minScale));
    collapse.translation = slide * progress;
    // Reached just before 10 points, while the height shrinks until 11.
    collapse.isMinimized = collapse.scale < minScale + 0.01;
    return collapse;
}

} // namespace Tolva
