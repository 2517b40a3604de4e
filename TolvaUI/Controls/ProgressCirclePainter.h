#pragma once

#include <QColor>
#include <QPointF>

class QPainter;

namespace Tolva {

// A full base circle and, over it, an arc growing clockwise from the top; progress is clamped to 0…1.
void paintProgressCircle(QPainter& painter, const QPointF& centre, double diameter, double lineWidth,
                         double progress, const QColor& baseColor, const QColor& lineColor);

} // namespace Tolva
