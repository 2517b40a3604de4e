#pragma once

#include <QImage>

// Off-screen image steps of the raised artwork and the cover-flow shadow. Pure functions on QImage, safe
// on any thread.
namespace Tolva::Glow {

// Three box passes approximating a Gaussian of the radius in pixels; the image keeps its size.
QImage blurred(const QImage& image, double radiusPixels);
// Colours scaled in saturation by the factor.
QImage saturated(const QImage& image, double factor);
// The glow of artwork: drawn at size × size pixels, saturated, then blurred by radius / scale.
QImage radiosity(const QImage& artwork, const QSize& size, double radius, double saturation, double scale);
// A white rounded square of side 300 in a 580 canvas, blurred by 140, as a template image.
QImage coverFlowShadow(double cornerRadius);

} // namespace Tolva::Glow
