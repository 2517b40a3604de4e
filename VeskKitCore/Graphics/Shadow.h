#pragma once

#include <QColor>
#include <QSizeF>

namespace VeskKitCore {

// A drop shadow: blur radius and offset in points, opacity 0 to 1, colour (black unless given).
struct Shadow {
    double radius = 0.0;
    QSizeF offset{0.0, 0.0};
    float opacity = 0.0f;
    QColor color = Qt::black;

    Shadow() = default;
    Shadow(double radius, QSizeF offset, float opacity, QColor color = Qt::black)
        : radius(radius), offset(offset), opacity(opacity), color(color) {}
    // Straight down by yOffset.
    Shadow(double radius, double yOffset, float opacity, QColor color = Qt::black)
        : Shadow(radius, QSizeF(0.0, yOffset), opacity, color) {}

    // No shadow at all.
    static const Shadow& none();

    // The colour the shadow is drawn in: the colour with its alpha multiplied by the opacity.
    QColor effectiveColor() const;
    bool isVisible() const { return opacity > 0.0f && color.isValid() && color.alpha() > 0; }

    bool operator==(const Shadow& other) const;
};

} // namespace VeskKitCore
