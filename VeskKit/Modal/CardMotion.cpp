#include "VeskKit/Modal/CardMotion.h"

#include "VeskKit/Motion/Spring.h"

#include <algorithm>
#include <cmath>

namespace VeskKit::CardMotion {

namespace {

double easeOut(double x)
{
    x = std::clamp(x, 0.0, 1.0);
    return 1.0 - (1.0 - x) * (1.0 - x);
}

} // namespace

double duration(bool presenting)
{
    return presenting ? 0.58 : 0.24;
}

Frame frameAt(double seconds, bool presenting, double hostHeight)
{
    SpringParameters spring;
    spring.mass = 1.0;
    spring.stiffness = 100.0;
    spring.damping = 20.0;
    spring.initialVelocity = presenting ? 10.0 : 0.0;
    const double springDuration = presenting ? 0.58 : 0.16;
    const double t = std::clamp(seconds, 0.0, springDuration);
    // The model value is the end value once the spring's time is over.
    const double p = seconds >= springDuration ? 1.0 : springProgress(spring, t);
    const double opacityDuration = presenting ? 0.24 : 0.16;
    const double o = easeOut(seconds / opacityDuration);

    Frame frame;
    if (presenting) {
        frame.translationZ = -42.0 * (1.0 - p);
        frame.translationY = hostHeight / 3.0 * (1.0 - p);
        frame.rotationX = -0.13962634 * (1.0 - p);
        frame.opacity = o;
    } else {
        frame.translationZ = 96.0 * p;
        frame.opacity = 1.0 - o;
    }
    return frame;
}

QTransform transform(const Frame& frame, const QRectF& card)
{
    const QPointF centre = card.center();
    const double d = 1.0 / perspective;
    const double c = std::cos(frame.rotationX);
    const double s = std::sin(frame.rotationX);
    // A point (x, y) of the card about its centre turns to (x, y·cos θ, y·sin θ + z); seen from d
    // points away it lands at d / (d − z') times that.
    const QTransform projection(1.0, 0.0, 0.0, 0.0, c, -s / d, 0.0, 0.0, (d - frame.translationZ) / d);
    return QTransform::fromTranslate(-centre.x(), -centre.y()) * projection
        * QTransform::fromTranslate(centre.x(), centre.y() + frame.translationY);
}

double pushedTranslation(double hostHeight, double cardHeight)
{
    return -(hostHeight + cardHeight - 88.0) / 2.0;
}

double keyboardCentreOffset(double hostHeight, double keyboardTop)
{
    return -(hostHeight - keyboardTop) / 2.0;
}

} // namespace VeskKit::CardMotion
