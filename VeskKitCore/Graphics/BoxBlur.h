#pragma once

#include <QImage>

#include <array>
#include <cstdint>

// The pixel steps of the backdrop blur, on 32-bit premultiplied images (QImage::Format_ARGB32_Premultiplied).
namespace VeskKitCore::BoxBlur {

// floor(radius × scale × 3 × 1.12665706865775), made odd; three passes of a box this wide approximate
// a Gaussian of the radius. Limited to what 32 bits hold.
std::uint32_t boxSize(double radiusPoints, double scale);

// One box convolution of the box size in both directions, pixels past the edges repeating the edge.
// Source and destination have the same size and format and are distinct images.
void convolve(const QImage& source, QImage& destination, std::uint32_t boxSize);
// That convolution `passes` times over the image, in place: the same picture as convolving back and
// forth between two images, with scratch of a few rows.
void blur(QImage& image, std::uint32_t boxSize, int passes);

// The saturation matrix of the factor in 1/256 steps, rows for the input channels blue, green, red and
// alpha, columns for the output channels in the same order: out[j] = Σ in[i] × m[i × 4 + j] / 256.
using ColorMatrix = std::array<std::int16_t, 16>;
inline constexpr int colorMatrixDivisor = 256;
ColorMatrix saturationMatrix(double factor);

// Applies the matrix to every pixel, each result rounded to the nearest step and limited to 0 to 255.
// Source and destination may be the same image.
void multiply(const QImage& source, QImage& destination, const ColorMatrix& matrix, int divisor = colorMatrixDivisor);

} // namespace VeskKitCore::BoxBlur
