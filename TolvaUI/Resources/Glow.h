#pragma once

#include <QColor>
#include <QImage>

// Off-screen image steps of the raised artwork and the cover-flow shadow. Pure functions on QImage, safe
// on any thread.
namespace Tolva::Glow {

// Three box passes approximating a Gaussian of the radius in pixels; the image keeps its size. A picture
// handed over (moved, or a temporary) is blurred where it lies, without a copy.
QImage blurred(QImage image, double radiusPixels);
// Colours scaled in saturation by the factor; a picture handed over is changed where it lies.
QImage saturated(QImage image, double factor);
// The glow of artwork: drawn at size × size pixels, saturated, then blurred by radius / scale.
QImage radiosity(const QImage& artwork, const QSize& size, double radius, double saturation, double scale);
// A white rounded square of side 300 in a 580 canvas, blurred by 140, as a template image.
QImage coverFlowShadow(double cornerRadius);
// That shadow in one colour at an opacity, to be drawn at full opacity. Its pixels are made so that 8-bit
// blending over that same colour gives the colour back exactly: blended plainly, every overlapping
// shadow rounds the background a little darker, and the overlaps draw rings on a dark background.
QImage tintedCoverFlowShadow(double cornerRadius, const QColor& color, double opacity);

} // namespace Tolva::Glow
