#include "VeskKitCore/Graphics/BoxBlur.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace VeskKitCore::BoxBlur {

std::uint32_t boxSize(double radiusPoints, double scale)
{
    const double raw = std::floor(radiusPoints * scale * 3.0 * 1.12665706865775);
    constexpr double largest = double(std::numeric_limits<std::uint32_t>::max());
    if (!(raw > 0))
        return 1;
    const std::uint32_t size = raw >= largest ? std::numeric_limits<std::uint32_t>::max() : std::uint32_t(raw);
    return size | 1u;
}

namespace {

// Index into a line of `count` values, with positions past either end repeating the end value.
inline std::int64_t clampIndex(std::int64_t index, std::int64_t count)
{
    return index < 0 ? 0 : (index >= count ? count - 1 : index);
}

// Sums of a window of 2k + 1 positions centred on 0 for every lane (the four channels of one pixel, or
// every channel of a row), with the edge repeated.
template <typename Sum, typename Line>
void initialWindow(Sum* sums, int lanes, std::int64_t k, std::int64_t count, const Line& line)
{
    std::fill(sums, sums + lanes, Sum(0));
    const std::int64_t inside = std::min(k, count - 1);
    for (std::int64_t i = 0; i <= inside; ++i) {
        const std::uint8_t* values = line(i);
        for (int lane = 0; lane < lanes; ++lane)
            sums[lane] += values[lane];
    }
    const std::uint8_t* first = line(0);
    const std::uint8_t* last = line(count - 1);
    const Sum beyondEnd = Sum(k - inside);
    for (int lane = 0; lane < lanes; ++lane)
        sums[lane] += Sum(k) * first[lane] + beyondEnd * last[lane];
}

template <typename Sum, typename Real>
inline std::uint8_t average(Sum sum, Real inverseBox)
{
    return std::uint8_t(std::min(Real(255), Real(sum) * inverseBox + Real(0.5)));
}

// Along each row of the image, in place: the row is copied aside first, with its end pixels repeated
// k + 1 times beyond either end, so that the pixels entering and leaving the window are read without
// clamping their positions (a window far wider than the row clamps them instead).
template <typename Sum, typename Real>
void horizontalPass(QImage& image, std::int64_t k, Real inverseBox)
{
    const std::int64_t width = image.width();
    const bool padded = k <= 4 * width + 64;
    const std::int64_t pad = padded ? k + 1 : 0;
    std::vector<std::uint8_t> row(std::size_t(width + 2 * pad) * 4);
    Sum sums[4];
    for (int y = 0; y < image.height(); ++y) {
        std::uint8_t* out = image.scanLine(y);
        std::uint8_t* aside = row.data();
        for (std::int64_t x = 0; x < pad; ++x)
            std::copy_n(out, 4, aside + 4 * x);
        std::copy_n(out, 4 * width, aside + 4 * pad);
        for (std::int64_t x = pad + width; x < 2 * pad + width; ++x)
            std::copy_n(out + 4 * (width - 1), 4, aside + 4 * x);
        const std::uint8_t* in = aside + 4 * pad;
        initialWindow(sums, 4, k, width, [in](std::int64_t x) { return in + 4 * x; });
        for (std::int64_t x = 0; x < width; ++x) {
            for (int c = 0; c < 4; ++c)
                out[4 * x + c] = average(sums[c], inverseBox);
            const std::uint8_t* entering = in + 4 * (padded ? x + k + 1 : clampIndex(x + k + 1, width));
            const std::uint8_t* leaving = in + 4 * (padded ? x - k : clampIndex(x - k, width));
            for (int c = 0; c < 4; ++c)
                sums[c] = sums[c] + entering[c] - leaving[c];
        }
    }
}

// Runs down all columns at once, so each step reads and writes whole rows.
template <typename Sum, typename Real>
void verticalPass(const QImage& source, QImage& destination, std::int64_t k, Real inverseBox)
{
    const std::int64_t height = source.height();
    const int lanes = source.width() * 4;
    std::vector<Sum> sums(std::size_t(lanes), 0);
    initialWindow(sums.data(), lanes, k, height, [&source](std::int64_t y) { return source.constScanLine(int(y)); });
    for (std::int64_t y = 0; y < height; ++y) {
        std::uint8_t* out = destination.scanLine(int(y));
        for (int lane = 0; lane < lanes; ++lane)
            out[lane] = average(sums[std::size_t(lane)], inverseBox);
        const std::uint8_t* entering = source.constScanLine(int(clampIndex(y + k + 1, height)));
        const std::uint8_t* leaving = source.constScanLine(int(clampIndex(y - k, height)));
        for (int lane = 0; lane < lanes; ++lane)
            sums[std::size_t(lane)] = sums[std::size_t(lane)] + entering[lane] - leaving[lane];
    }
}

template <typename Sum, typename Real>
void convolveWith(const QImage& source, QImage& destination, std::uint32_t boxSize)
{
    const std::int64_t k = std::int64_t(boxSize / 2);
    const Real inverseBox = Real(1) / Real(boxSize);
    verticalPass<Sum>(source, destination, k, inverseBox);
    horizontalPass<Sum>(destination, k, inverseBox);
}

} // namespace

void convolve(const QImage& source, QImage& destination, std::uint32_t boxSize)
{
    if (source.isNull() || destination.size() != source.size() || destination.format() != source.format())
        return;
    // Window sums below 2^24 are exact in 32-bit integers and in floats, which vectorise best.
    if (boxSize < (1u << 24) / 255u)
        convolveWith<std::int32_t, float>(source, destination, boxSize);
    else
        convolveWith<std::uint64_t, double>(source, destination, boxSize);
}

ColorMatrix saturationMatrix(double s)
{
    const double rows[16] = {
        0.0722 + 0.9278 * s, 0.0722 - 0.0722 * s, 0.0722 - 0.0722 * s, 0,
        0.7152 - 0.7152 * s, 0.7152 + 0.2848 * s, 0.7152 - 0.7152 * s, 0,
        0.2126 - 0.2126 * s, 0.2126 - 0.2126 * s, 0.2126 + 0.7873 * s, 0,
        0,                   0,                   0,                   1,
    };
    ColorMatrix matrix{};
    for (std::size_t i = 0; i < matrix.size(); ++i) {
        // A factor far from 1 would overflow 16 bits; the entry is held at the nearest end instead.
        const double entry = std::round(rows[i] * colorMatrixDivisor);
        matrix[i] = std::int16_t(std::clamp(entry, double(std::numeric_limits<std::int16_t>::min()),
                                            double(std::numeric_limits<std::int16_t>::max())));
    }
    return matrix;
}

namespace {

// One pixel through the matrix; ScaleDown divides a sum by the divisor, rounding down.
template <typename ScaleDown>
inline QRgb multiplyPixel(QRgb pixel, const int (&m)[16], int half, ScaleDown scaleDown)
{
    // Read by value, not by byte: the matrix's channel order is blue, green, red, alpha whatever order
    // the machine keeps them in memory.
    const int b = qBlue(pixel);
    const int g = qGreen(pixel);
    const int r = qRed(pixel);
    const int a = qAlpha(pixel);
    int results[4];
    for (int j = 0; j < 4; ++j)
        results[j] = std::clamp(scaleDown(b * m[j] + g * m[4 + j] + r * m[8 + j] + a * m[12 + j] + half), 0, 255);
    // Premultiplied colour never exceeds its alpha.
    return qRgba(std::min(results[2], results[3]), std::min(results[1], results[3]), std::min(results[0], results[3]),
                 results[3]);
}

template <typename ScaleDown>
void multiplyImage(const QImage& source, QImage& destination, const ColorMatrix& matrix, int half, ScaleDown scaleDown)
{
    // A local copy: the compiler need not reload entries that the pixel writes might have changed.
    int m[16];
    std::copy(matrix.begin(), matrix.end(), m);
    for (int y = 0; y < source.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(destination.scanLine(y));
        for (int x = 0; x < source.width(); ++x)
            out[x] = multiplyPixel(in[x], m, half, scaleDown);
    }
}

} // namespace

void multiply(const QImage& source, QImage& destination, const ColorMatrix& m, int divisor)
{
    if (source.isNull() || destination.size() != source.size() || divisor <= 0)
        return;
    const int half = divisor / 2;
    if (divisor == colorMatrixDivisor) {
        multiplyImage(source, destination, m, half, [](int sum) { return sum >> 8; });
        return;
    }
    multiplyImage(source, destination, m, half, [divisor](int sum) {
        return sum < 0 ? -((-sum + divisor - 1) / divisor) : sum / divisor;
    });
}

} // namespace VeskKitCore::BoxBlur
