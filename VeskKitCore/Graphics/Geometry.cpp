/*
 * Computes points and rectangles from the values passed in, keeping no state. The rounding
 * functions share two templates that apply one function to each component, and the aspect-ratio
 * fit finds a size and leaves its placing to rectCentered.
 */
#include "VeskKitCore/Graphics/Geometry.h"

#include <cmath>

namespace VeskKitCore {

namespace {

template <typename Round>
QPointF mapPoint(const QPointF& point, Round round)
{
    return {round(point.x()), round(point.y())};
}

template <typename Round>
QRectF mapRect(const QRectF& rect, Round round)
{
    // Width and height are rounded by themselves, not from the far edge: x 0.6 and width 1.6 floor
    // to 0 and 1, so the right edge goes from 2.2 to 1.
    return {round(rect.x()), round(rect.y()), round(rect.width()), round(rect.height())};
}

// Plain functions of double, because the overloaded std::ceil and its kin could not be deduced as
// a template argument.
double ceilValue(double v) { return std::ceil(v); }
double roundValue(double v) { return std::round(v); }
double floorValue(double v) { return std::floor(v); }

} // namespace

QPointF oneMinus(double value)
{
    return {1.0 - value, 1.0 - value};
}

QPointF ceiled(const QPointF& point) { return mapPoint(point, ceilValue); }
QPointF rounded(const QPointF& point) { return mapPoint(point, roundValue); }
QPointF floored(const QPointF& point) { return mapPoint(point, floorValue); }
QRectF ceiled(const QRectF& rect) { return mapRect(rect, ceilValue); }
QRectF rounded(const QRectF& rect) { return mapRect(rect, roundValue); }
QRectF floored(const QRectF& rect) { return mapRect(rect, floorValue); }

QRectF rectCentered(const QPointF& center, const QSizeF& size)
{
    return {center.x() - size.width() / 2.0, center.y() - size.height() / 2.0, size.width(), size.height()};
}

QRectF insetBy(const QRectF& rect, const QMarginsF& insets)
{
    // Insets wider than the rectangle give a negative size; nothing limits it here.
    return {rect.x() + insets.left(), rect.y() + insets.top(), rect.width() - (insets.left() + insets.right()),
            rect.height() - (insets.top() + insets.bottom())};
}

QRectF rectWithAspectRatioInside(const QSizeF& aspectRatio, const QRectF& bounds)
{
    if (aspectRatio.width() <= 0 || aspectRatio.height() <= 0)
        return {bounds.center(), QSizeF(0, 0)};
    // The tighter direction decides: 16 × 9 in 100 × 100 takes 6.25 rather than 11.1, giving 100 ×
    // 56.25.
    const double scale = std::min(bounds.width() / aspectRatio.width(), bounds.height() / aspectRatio.height());
    const QSizeF fitted(aspectRatio.width() * scale, aspectRatio.height() * scale);
    return rectCentered(bounds.center(), fitted);
}

QRectF scaledAboutAnchor(const QRectF& frame, double scale, std::optional<double> verticalScale,
                         const QPointF& anchorPoint, const QPointF& offset)
{
    const double sx = scale == 0.0 ? 1.0 : scale;
    // Falls back to the horizontal scale after its zero was replaced, while an explicit vertical 0
    // is kept and flattens the frame.
    const double sy = verticalScale.value_or(sx);
    const QPointF anchor(frame.x() + anchorPoint.x() * frame.width(), frame.y() + anchorPoint.y() * frame.height());
    // A frame at x 0 of width 100, anchored at 0.5 and scaled by 2, starts at 50 - 100 = -50 with
    // width 200; an offset of 10 moves it to -30.
    return {anchor.x() - anchorPoint.x() * frame.width() * sx + offset.x() * sx,
            anchor.y() - anchorPoint.y() * frame.height() * sy + offset.y() * sy, frame.width() * sx,
            frame.height() * sy};
}

} // namespace VeskKitCore
