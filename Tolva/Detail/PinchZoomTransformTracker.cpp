/*
 * Computes a pinch as one solution against a recorded start: anchor() splits the view's matrix
 * into scale, rotation and translation and finds the point of the view under the fingers, and
 * transform() builds a new matrix from that state for each later sample. Since transform() leaves
 * the anchored values alone, samples do not accumulate error. A change in the number of touches
 * needs a new anchor(), because the start distance and angle are kept for two touches.
 */
#include "Tolva/Detail/PinchZoomTransformTracker.h"

#include "VeskKit/Motion/ScaleRubberBand.h"

#include <algorithm>
#include <cmath>

namespace Tolva {

PinchZoomTransformTracker::PinchZoomTransformTracker(double minScale, double maxScale, double stiffness)
    : minScale_(minScale), maxScale_(maxScale), stiffness_(stiffness)
{
}

void PinchZoomTransformTracker::anchor(const QTransform& viewTransform, const QPointF& viewCentre, const PinchSample& sample)
{
    anchoredScale_ = std::hypot(viewTransform.m11(), viewTransform.m12());
    anchoredRotation_ = std::atan2(viewTransform.m12(), viewTransform.m11());
    anchoredTranslation_ = {viewTransform.dx(), viewTransform.dy()};
    // Keeps the division below finite: a view scaled to 0 divides by 0.0001.
    const double scale = std::max(anchoredScale_, 0.0001);
    const double cosine = std::cos(anchoredRotation_);
    const double sine = std::sin(anchoredRotation_);
    const QPointF offset = sample.centroid - viewCentre - anchoredTranslation_;
    // The offset turned back by the rotation and divided by the scale: a point of the untransformed view.
    anchoredPivotLocal_ = {(cosine * offset.x() + sine * offset.y()) / scale, (cosine * offset.y() - sine * offset.x()) / scale};
    const bool two = sample.touches == 2;
    anchoredStartDistance_ = two ? sample.distance : 0.0;
    anchoredStartAngle_ = two ? sample.angle : 0.0;
}

QTransform PinchZoomTransformTracker::transform(const QPointF& viewCentre, const PinchSample& sample)
{
    double ratio = 1.0;
    double turn = 0.0;
    if (sample.touches == 2 && anchoredStartDistance_ > 0) {
        // Starting at 100, a distance of 150 gives 1.5; a distance of exactly 0 counts as no
        // change.
        ratio = sample.distance == 0 ? 1.0 : sample.distance / anchoredStartDistance_;
        const double change = sample.angle - anchoredStartAngle_;
        // Wraps the change into -π to π: going from 3.1 to -3.1 radians turns by about 0.083, not
        // by -6.2.
        turn = std::atan2(std::sin(change), std::cos(change));
    }
    const double scale = rubberBandedScale(ratio * anchoredScale_);
    currentScale_ = scale;
    const double rotation = anchoredRotation_ + turn;
    const double cosine = std::cos(rotation);
    const double sine = std::sin(rotation);
    const double px = anchoredPivotLocal_.x();
    const double py = anchoredPivotLocal_.y();
    // Solves for the translation that puts the anchored point, once scaled and rotated, back under
    // the centroid.
    const double dx = sample.centroid.x() - viewCentre.x() - scale * (cosine * px - sine * py);
    const double dy = sample.centroid.y() - viewCentre.y() - scale * (sine * px + cosine * py);
    // QTransform maps (x, y) to (m11 x + m21 y + dx, m12 x + m22 y + dy).
    return {scale * cosine, scale * sine, -scale * sine, scale * cosine, dx, dy};
}

double PinchZoomTransformTracker::rubberBandedScale(double rawScale) const
{
    return VeskKit::rubberBandedScale(rawScale, minScale_, maxScale_, stiffness_);
}

} // namespace Tolva
