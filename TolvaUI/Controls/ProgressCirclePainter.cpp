/*
 * Draws a progress ring in two strokes, the full base circle first and the arc over it, and leaves
 * the caller's painter state as it was.
 */
#include "TolvaUI/Controls/ProgressCirclePainter.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Tolva {

void paintProgressCircle(QPainter& painter, const QPointF& centre, double diameter, double lineWidth,
                         double progress, const QColor& baseColor, const QColor& lineColor)
{
    const double r = diameter * 0.5;
    const QRectF rect(centre.x() - r, centre.y() - r, diameter, diameter);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(baseColor, lineWidth));
    painter.drawEllipse(rect);
    // NaN or infinite progress counts as 0, since clamping alone would pass NaN on to the angle.
    const double fraction = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    // A fraction of 0.25 spans 1440 units, negated to run clockwise, and ends at three o'clock.
    if (fraction > 0.0) {
        QPen pen(lineColor, lineWidth);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        // Qt angles run counter-clockwise in sixteenths of a degree from three o'clock.
        painter.drawArc(rect, 90 * 16, -static_cast<int>(std::lround(fraction * 360.0 * 16.0)));
    }
    painter.restore();
}

} // namespace Tolva
