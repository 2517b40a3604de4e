#pragma once

#include <QPointF>
#include <QTransform>

namespace Tolva {

// Where the fingers of a pinch are, in the coordinates of the view's parent. Distance and angle are
// meaningful only with two touches.
struct PinchSample {
    QPointF centroid;
    int touches = 0;
    double distance = 0.0;
    double angle = 0.0; // radians
};

// Turns a pinch into a view's transform (about the view's centre): scale from the fingers' spread,
// rotation from their turn, and a translation that keeps the point under the fingers under them. The
// scale is rubber-banded outside [minScale, maxScale]. Plain maths; the caller owns the view.
class PinchZoomTransformTracker {
public:
    PinchZoomTransformTracker(double minScale = 0.2, double maxScale = 4.2, double stiffness = 3.0);

    // Records the view's transform and the fingers as the start of a gesture.
    void anchor(const QTransform& viewTransform, const QPointF& viewCentre, const PinchSample& sample);
    // The transform the view should have now; updates currentScale().
    QTransform transform(const QPointF& viewCentre, const PinchSample& sample);
    double rubberBandedScale(double rawScale) const;

    double currentScale() const { return currentScale_; }
    double anchoredScale() const { return anchoredScale_; }
    QPointF anchoredPivot() const { return anchoredPivotLocal_; }

private:
    double minScale_;
    double maxScale_;
    double stiffness_;
    double currentScale_ = 1.0;
    double anchoredScale_ = 1.0;
    double anchoredRotation_ = 0.0;
    QPointF anchoredTranslation_;
    QPointF anchoredPivotLocal_;
    double anchoredStartDistance_ = 0.0;
    double anchoredStartAngle_ = 0.0;
};

} // namespace Tolva
