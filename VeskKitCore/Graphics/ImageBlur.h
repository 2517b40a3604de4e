#pragma once

#include <QColor>
#include <QImage>

#include <optional>

// The blurred backdrops: three box passes at the main screen's scale, a saturation change, an optional
// mask over the blurred layer and a tint over everything.
namespace VeskKitCore {

// Radius in points. A radius of about 0 gives the image redrawn with only the tint, whatever the
// saturation factor. A mask with alpha lets the blur through where it is opaque; one without alpha
// where it is white. Prints why and answers none for an image under one point wide or high, a null
// mask, or a blur that could not be captured.
std::optional<QImage> applyingBlur(const QImage& image, double radius, std::optional<QColor> tintColor,
                                   double saturationDeltaFactor, const std::optional<QImage>& maskImage = std::nullopt);

// A grey tint of the level and alpha over a blur with saturation factor 1.8.
std::optional<QImage> whiteTintBlurred(const QImage& image, double white, double alpha, double radius);
std::optional<QImage> lightBlurred(const QImage& image);
std::optional<QImage> extraLightBlurred(const QImage& image);
std::optional<QImage> darkBlurred(const QImage& image);
// Radius 10, saturation factor −1, and the colour at alpha 0.6 as the tint.
std::optional<QImage> tintBlurred(const QImage& image, const QColor& color);

} // namespace VeskKitCore
