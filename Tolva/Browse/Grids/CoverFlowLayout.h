#pragma once

#include "TolvaUI/Grid/CoverFlow.h"

#include <QRectF>

#include <numbers>
#include <vector>

namespace Tolva {

// The geometry of the vertical cover flow: square covers stacked in one column, overlapping; the cover
// on the centre line faces the viewer, the others tilt away and sink back, and scrolling rests with
// one cover on the line. Pure: frames are kept per width and item count, the effect is computed per
// scroll position.
class CoverFlowLayout {
public:
    double itemWidthRatio = 0.7;
    // A wide, low window keeps whole covers: the side is at most this part of the height.
    double maxSideToHeight = 0.55;
    double maxRotationAngle = 0.48 * std::numbers::pi;
    double centerGapPadding = 42.0;
    double stackOverlapRatio = 0.85;
    double perspectiveDepth = 1000.0;
    double centerZTranslation = 120.0;
    double stackZTranslation = -60.0;
    double centerPointOffset = -0.06;
    double scrollVelocity = 0.0;

    // Frames for `count` items in a view of this size and vertical insets; kept while the width and
    // count stay.
    void prepare(double width, double height, double insetTop, double insetBottom, int count);
    void invalidate() { frames_.clear(); width_ = -1.0; }

    double side() const { return side_; }
    double step() const { return (1.0 - stackOverlapRatio) * side_; }
    double contentHeight() const { return contentHeight_; }
    const std::vector<QRectF>& frames() const { return frames_; }
    // The centre line's y for a vertical content offset.
    double centerLine(double offsetY) const;
    // The cover nearest the centre line.
    int centeredIndex(double offsetY) const;
    // The effect on one cover at this offset, its z-index included.
    CoverFlowAttributes attributes(int index, double offsetY, int centered) const;
    // The items whose frames meet the visible band grown by three covers above and below.
    std::vector<int> itemsNear(double offsetY) const;
    // Where a scroll that would end at `proposedY` comes to rest: the nearest cover on the line (the
    // earlier one on a tie).
    double snappedOffset(double proposedY) const;
    // The offset that puts the item on the centre line, within the content; 0 outside the items.
    double contentOffsetFor(int index) const;

private:
    double firstY() const;

    double width_ = -1.0;
    double height_ = 0.0;
    double insetTop_ = 0.0;
    double insetBottom_ = 0.0;
    double side_ = 0.0;
    double contentHeight_ = 0.0;
    std::vector<QRectF> frames_;
};

} // namespace Tolva
