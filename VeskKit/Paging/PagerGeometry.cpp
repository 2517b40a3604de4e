/*
 * Converts between pages and horizontal offsets for the pager, treating bad sizes or offsets as 0.
 */
#include "VeskKit/Paging/PagerGeometry.h"

#include <algorithm>
#include <cmath>

namespace VeskKit::PagerGeometry {

double scrollOffset(int page, bool singleColumn, double viewportWidth, double rowWidth)
{
    page = std::max(0, page);
    const double x = singleColumn ? page * std::max(0.0, viewportWidth)
                                  : std::min(page * columnStride, rowWidth - viewportWidth);
    return std::max(0.0, x);
}

int pageIndex(double offset, bool singleColumn, double viewportWidth)
{
    const double width = singleColumn ? viewportWidth : columnStride;
    if (!(width > 0.0) || !std::isfinite(offset))
        return 0;
    // Columns count by stride: offset 700 is 700 / 395 ≈ 1.77, so page 1.
    return std::max(0, int(std::trunc(offset / width)));
}

double scrollProgress(double offset, double viewportWidth)
{
    if (!(viewportWidth > 0.0) || !std::isfinite(offset))
        return 0.0;
    return offset / viewportWidth;
}

} // namespace VeskKit::PagerGeometry
