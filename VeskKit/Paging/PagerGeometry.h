#pragma once

// The arithmetic of the paged container. Pure functions.
namespace VeskKit::PagerGeometry {

inline constexpr double columnWidth = 375.0;
inline constexpr double columnSpacing = 20.0;
inline constexpr double columnStride = columnWidth + columnSpacing;

// The horizontal offset that shows the page. A row narrower than the viewport never scrolls: the
// offset is never negative.
double scrollOffset(int page, bool singleColumn, double viewportWidth, double rowWidth);

// The page an offset rests on (truncated toward zero); 0 for a zero-width viewport or a bad offset.
int pageIndex(double offset, bool singleColumn, double viewportWidth);

// The scroll progress reported while scrolling: offset over viewport width, 0 when it has none.
double scrollProgress(double offset, double viewportWidth);

} // namespace VeskKit::PagerGeometry
