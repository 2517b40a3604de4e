#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSizeF>

#include <optional>

// Image operations the screens share. Sizes and coordinates are in points: an image's point size is its
// pixel size divided by its device pixel ratio. Every redraw keeps transparency and comes out at the
// main screen's scale (mainScreenScale()), except tinted(), which keeps the image's own.
namespace VeskKitCore {

QSizeF pointSize(const QImage& image);

// The pixels a point size covers at the scale (rounded to whole pixels).
QSize pixelSize(const QSizeF& size, double scale);

// A transparent premultiplied image of the point size at the scale; null when the size has no pixels.
QImage transparentCanvas(const QSizeF& size, double scale);

// The average of all pixels, each colour weighted by its alpha; none for an image without pixels.
std::optional<QColor> averageColor(const QImage& image);

// The pixel under the point; none unless 0 ≤ x < width and 0 ≤ y < height (in points).
std::optional<QColor> pixelColor(const QImage& image, const QPointF& point);
// pixelColor at (x × width, y × height).
std::optional<QColor> pixelColorAtRelative(const QImage& image, const QPointF& relative);

// The whole image drawn into a canvas of the canvas size, at the origin and of the draw size (the
// canvas size when none), clipped to rounded corners when the radius is positive.
QImage rendered(const QImage& image, const QSizeF& canvasSize, const QPointF& origin,
                std::optional<QSizeF> drawSize = std::nullopt, double cornerRadius = 0.0);

// The image redrawn at its size × the factor.
QImage scaled(const QImage& image, double factor);
// The largest size with the image's aspect ratio that fits in the size.
QImage aspectFitted(const QImage& image, const QSizeF& size, double cornerRadius = 0.0);
// Exactly the target size: the image filled along its shorter side and centred (a centred crop for a
// square target).
QImage resizedToFit(const QImage& image, const QSizeF& target, double cornerRadius = 0.0);
// Where resizedToFit draws the image inside the target.
QRectF resizedToFitDrawRect(const QSizeF& imageSize, const QSizeF& target);

// The colour filled through the image's alpha: same size and scale. A null image gives a null image.
QImage tinted(const QImage& image, const QColor& color);

// Equal when their PNG encodings are equal; a null image counts as absent (two absent are equal).
bool isEqualByPngData(const QImage& first, const QImage& second);

} // namespace VeskKitCore
