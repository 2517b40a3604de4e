#pragma once

#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

// Sums and negation of points and margins are Qt's own operators (QPointF +, unary -, QMarginsF +).
namespace VeskKitCore {

// Both components 1 − value.
QPointF oneMinus(double value);

// Rounding of every component: up, to nearest (halves away from zero), down.
QPointF ceiled(const QPointF& point);
QPointF rounded(const QPointF& point);
QPointF floored(const QPointF& point);
QRectF ceiled(const QRectF& rect);
QRectF rounded(const QRectF& rect);
QRectF floored(const QRectF& rect);

QRectF rectCentered(const QPointF& center, const QSizeF& size);

// Moved in by the margins: x + left, y + top, width − (left + right), height − (top + bottom).
QRectF insetBy(const QRectF& rect, const QMarginsF& insets);

// The largest rectangle of the aspect ratio that fits inside the bounds, centred in them.
QRectF rectWithAspectRatioInside(const QSizeF& aspectRatio, const QRectF& bounds);

// Where a frame ends up when scaled about an anchor point given in unit coordinates of the frame (the
// anchor stays put), then moved by an offset measured in the scaled space. A scale of 0 counts as 1;
// the vertical scale defaults to the horizontal one.
QRectF scaledAboutAnchor(const QRectF& frame, double scale, std::optional<double> verticalScale,
                         const QPointF& anchorPoint, const QPointF& offset = {});

} // namespace VeskKitCore
