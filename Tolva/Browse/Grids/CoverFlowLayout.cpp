/*
 * Works out where the covers of a vertical cover flow lie and how far each one tilts at a scroll
 * offset. prepare() has to run first, since it sets the side, frames and content height that the
 * other methods read. Frames are flat positions in content coordinates; attributes() derives the
 * effect from a frame's distance to the centre line. Examples below use a 1000 by 800 view without
 * insets: side 440, step 66.
 */
#include "Tolva/Browse/Grids/CoverFlowLayout.h"

#include <algorithm>
#include <cmath>

namespace Tolva {

// Without a top inset the first cover rests on the centre line at offset 0: its top is 180 - 48 =
// 132, so its centre is 352, and the line is at 400 - 48 = 352.
double CoverFlowLayout::firstY() const
{
    return (height_ - side_) * 0.5 + height_ * centerPointOffset - insetTop_;
}

void CoverFlowLayout::prepare(double width, double height, double insetTop, double insetBottom, int count)
{
    // The public tuning values are not compared, so after changing one, call invalidate() to make
    // the next prepare() rebuild the frames.
    const bool same = width == width_ && height == height_ && insetTop == insetTop_ && insetBottom == insetBottom_ &&
                      static_cast<int>(frames_.size()) == std::max(count, 0);
    if (same)
        return;
    width_ = width;
    height_ = height;
    insetTop_ = insetTop;
    insetBottom_ = insetBottom;
    side_ = std::floor(std::min(width * itemWidthRatio, height * maxSideToHeight));
    frames_.clear();
    double y = firstY();
    for (int i = 0; i < count; ++i) {
        frames_.emplace_back(width * 0.5 - side_ * 0.5, y, side_, side_);
        y += step();
    }
    // Without insets, this less the view height is (count - 1) * step, the very offset that puts
    // the last cover on the line.
    contentHeight_ = (y - step()) + side_ + (height - side_) * 0.5 - height * centerPointOffset - insetBottom;
}

double CoverFlowLayout::centerLine(double offsetY) const
{
    return offsetY + height_ * 0.5 + height_ * centerPointOffset;
}

int CoverFlowLayout::centeredIndex(double offsetY) const
{
    if (frames_.empty() || step() <= 0.0)
        return 0;
    // Without insets this equals offset / step: offset 100 gives about 1.52, so cover 2.
    const double position = (height_ * centerPointOffset + height_ * 0.5 + offsetY - firstY() - side_ * 0.5) / step();
    const long nearest = std::lround(position);
    return static_cast<int>(std::clamp<long>(nearest, 0, static_cast<long>(frames_.size()) - 1));
}

CoverFlowAttributes CoverFlowLayout::attributes(int index, double offsetY, int centered) const
{
    CoverFlowAttributes attributes;
    if (index < 0 || static_cast<std::size_t>(index) >= frames_.size() || step() <= 0.0)
        return attributes;
    const double d = frames_[static_cast<std::size_t>(index)].center().y() - centerLine(offsetY);
    const int distance = std::abs(index - centered);
    attributes.isCentered = std::abs(d) < step() * 0.5;
    const double sign = d < 0.0 ? -1.0 : 1.0;
    const double p = std::min(std::abs(d) / step(), 1.0);
    // Smoothstep eases the effect in and out. Half a step below the line p and e are both 0.5:
    // half the maximum rotation, z 120 - 180 * 0.5 = 30 and a shift of 0.5 * (220 + 42) = 131.
    const double e = p * p * (3.0 - 2.0 * p);
    attributes.rotation = maxRotationAngle * sign * e;
    attributes.zTranslation = centerZTranslation + (stackZTranslation - centerZTranslation) * e;
    attributes.yOffset = e * sign * (side_ * 0.5 + centerGapPadding);
    attributes.perspective = perspectiveDepth;
    attributes.scrollVelocity = scrollVelocity;
    attributes.zIndex = distance == 0 ? 10000 : 5000 - distance;
    return attributes;
}

std::vector<int> CoverFlowLayout::itemsNear(double offsetY) const
{
    std::vector<int> items;
    // Frames ignore the shift attributes() adds, so the band needs a margin: here 1320 against a
    // shift of at most 262.
    const double top = offsetY - 3.0 * side_;
    const double bottom = offsetY + height_ + 3.0 * side_;
    for (std::size_t i = 0; i < frames_.size(); ++i)
        if (frames_[i].bottom() >= top && frames_[i].top() <= bottom)
            items.push_back(static_cast<int>(i));
    return items;
}

double CoverFlowLayout::snappedOffset(double proposedY) const
{
    if (frames_.empty())
        return proposedY;
    const double line = centerLine(proposedY);
    std::size_t best = 0;
    for (std::size_t i = 1; i < frames_.size(); ++i)
        if (std::abs(frames_[i].center().y() - line) < std::abs(frames_[best].center().y() - line))
            best = i;
    return frames_[best].center().y() - height_ * 0.5 - height_ * centerPointOffset;
}

double CoverFlowLayout::contentOffsetFor(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= frames_.size())
        return 0.0;
    const double c = frames_[static_cast<std::size_t>(index)].center().y();
    // The upper bound is floored at 0, so content shorter than the view yields 0 and not a
    // negative offset.
    return std::min(std::max(0.0, c - height_ * 0.5 - height_ * centerPointOffset), std::max(0.0, contentHeight_ - height_));
}

} // namespace Tolva
