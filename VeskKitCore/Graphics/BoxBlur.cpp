#include "VeskKitCore/Graphics/BoxBlur.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// A premultiplied image's rows, reached without a call per row.
template <typename Byte> struct Rows {
    Byte* bits;
    qsizetype stride;
    int width;
    int height;

    Byte* row(std::int64_t y) const { return bits + stride * y; }
};

Rows<std::uint8_t> writable(QImage& image)
{
    return {image.bits(), image.bytesPerLine(), image.width(), image.height()};
}

Rows<const std::uint8_t> readable(const QImage& image)
{
    return {image.constBits(), image.bytesPerLine(), image.width(), image.height()};
}

Rows<const std::uint8_t> readable(const Rows<std::uint8_t>& rows)
{
    return {rows.bits, rows.stride, rows.width, rows.height};
}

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

// A window sum never passes 255 × the box, so its average never reaches 255.5 and needs no limit.
template <typename Sum, typename Real>
inline std::uint8_t average(Sum sum, Real inverseBox)
{
    return std::uint8_t(Real(sum) * inverseBox + Real(0.5));
}

// The four channels of one pixel's window, summed side by side.
template <typename Sum, typename Real> struct PixelSums {
    Sum lanes[4];

    static PixelSums of(const Sum (&sums)[4]) { return {{sums[0], sums[1], sums[2], sums[3]}}; }
    void add(const std::uint8_t* entering, const std::uint8_t* leaving)
    {
        for (int c = 0; c < 4; ++c)
            lanes[c] = lanes[c] + entering[c] - leaving[c];
    }
    void store(std::uint8_t* pixel, Real inverseBox) const
    {
        for (int c = 0; c < 4; ++c)
            pixel[c] = average(lanes[c], inverseBox);
    }
};

#if defined(__SSE2__)
// The same in one SSE2 register, rounded as average() rounds: compilers turn the loops above into
// byte-by-byte moves between registers, which took most of the blur's time.
template <> struct PixelSums<std::int32_t, float> {
    __m128i lanes;

    static PixelSums of(const std::int32_t (&sums)[4]) { return {_mm_setr_epi32(sums[0], sums[1], sums[2], sums[3])}; }
    static __m128i widened(const std::uint8_t* pixel)
    {
        std::int32_t bytes;
        std::memcpy(&bytes, pixel, sizeof bytes);
        const __m128i zero = _mm_setzero_si128();
        return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero);
    }
    void add(const std::uint8_t* entering, const std::uint8_t* leaving)
    {
        lanes = _mm_add_epi32(lanes, _mm_sub_epi32(widened(entering), widened(leaving)));
    }
    void store(std::uint8_t* pixel, float inverseBox) const
    {
        const __m128 averages =
            _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(lanes), _mm_set1_ps(inverseBox)), _mm_set1_ps(0.5f));
        const __m128i words = _mm_packs_epi32(_mm_cvttps_epi32(averages), _mm_setzero_si128());
        const std::int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
        std::memcpy(pixel, &bytes, sizeof bytes);
    }
};
#endif

// Along each row, in place: the row is copied aside first, with its end pixels repeated k + 1 times
// beyond either end, so that the pixels entering and leaving the window are read without clamping
// their positions (a window far wider than the row clamps them instead).
template <typename Sum, typename Real>
void horizontalPass(const Rows<std::uint8_t>& image, std::int64_t k, Real inverseBox, std::vector<std::uint8_t>& aside)
{
    using Sums = PixelSums<Sum, Real>;
    const std::int64_t width = image.width;
    const bool padded = k <= 4 * width + 64;
    const std::int64_t pad = padded ? k + 1 : 0;
    aside.resize(std::size_t(width + 2 * pad) * 4);
    for (int y = 0; y < image.height; ++y) {
        std::uint8_t* out = image.row(y);
        std::uint8_t* line = aside.data();
        for (std::int64_t x = 0; x < pad; ++x)
            std::memcpy(line + 4 * x, out, 4);
        std::memcpy(line + 4 * pad, out, std::size_t(4 * width));
        for (std::int64_t x = pad + width; x < 2 * pad + width; ++x)
            std::memcpy(line + 4 * x, out + 4 * (width - 1), 4);
        const std::uint8_t* in = line + 4 * pad;
        Sum initial[4];
        initialWindow(initial, 4, k, width, [in](std::int64_t x) { return in + 4 * x; });
        Sums sums = Sums::of(initial);
        if (padded) {
            for (std::int64_t x = 0; x < width; ++x) {
                sums.store(out + 4 * x, inverseBox);
                sums.add(in + 4 * (x + k + 1), in + 4 * (x - k));
            }
            continue;
        }
        for (std::int64_t x = 0; x < width; ++x) {
            sums.store(out + 4 * x, inverseBox);
            sums.add(in + 4 * clampIndex(x + k + 1, width), in + 4 * clampIndex(x - k, width));
        }
    }
}

// Down all columns at once, so each step reads and writes whole rows. In place (the same rows in and
// out), the rows the window has yet to leave are kept aside as they were before their averages
// replaced them: the k + 1 last ones, in a ring.
template <typename Sum, typename Real>
void verticalPass(const Rows<const std::uint8_t>& source, const Rows<std::uint8_t>& destination, std::int64_t k,
                  Real inverseBox, std::vector<Sum>& sums, std::vector<std::uint8_t>& ring)
{
    const std::int64_t height = source.height;
    const std::size_t lanes = std::size_t(source.width) * 4;
    const bool inPlace = source.bits == destination.bits;
    const std::int64_t kept = inPlace ? std::min(k + 1, height) : 0;
    sums.resize(lanes);
    ring.resize(std::size_t(kept) * lanes);
    initialWindow(sums.data(), int(lanes), k, height, [&source](std::int64_t y) { return source.row(y); });
    Sum* sum = sums.data();
    for (std::int64_t y = 0; y < height; ++y) {
        std::uint8_t* out = destination.row(y);
        if (inPlace)
            std::memcpy(ring.data() + std::size_t(y % kept) * lanes, source.row(y), lanes);
        if (y + 1 == height) {
            for (std::size_t lane = 0; lane < lanes; ++lane)
                out[lane] = average(sum[lane], inverseBox);
            break;
        }
        // Rows below this one are still as they were; the leaving row, at or above it, may not be.
        const std::uint8_t* entering = source.row(std::min(y + k + 1, height - 1));
        const std::int64_t leavingRow = std::max<std::int64_t>(y - k, 0);
        const std::uint8_t* leaving =
            inPlace ? ring.data() + std::size_t(leavingRow % kept) * lanes : source.row(leavingRow);
        for (std::size_t lane = 0; lane < lanes; ++lane) {
            out[lane] = average(sum[lane], inverseBox);
            sum[lane] = sum[lane] + entering[lane] - leaving[lane];
        }
    }
}

// The passes of one box size, each down the columns and then along the rows: the first from the source
// into the destination, the others in place there.
template <typename Sum, typename Real>
void convolveWith(const Rows<const std::uint8_t>& source, const Rows<std::uint8_t>& destination, std::uint32_t boxSize,
                  int passes)
{
    const std::int64_t k = std::int64_t(boxSize / 2);
    const Real inverseBox = Real(1) / Real(boxSize);
    const Rows<const std::uint8_t> inPlace = readable(destination);
    std::vector<Sum> sums;
    std::vector<std::uint8_t> ring;
    std::vector<std::uint8_t> aside;
    for (int pass = 0; pass < passes; ++pass) {
        verticalPass<Sum>(pass == 0 ? source : inPlace, destination, k, inverseBox, sums, ring);
        horizontalPass<Sum>(destination, k, inverseBox, aside);
    }
}

void convolvePasses(const Rows<const std::uint8_t>& source, const Rows<std::uint8_t>& destination,
                    std::uint32_t boxSize, int passes)
{
    // Window sums below 2^24 are exact in 32-bit integers and in floats, which vectorise best.
    if (boxSize < (1u << 24) / 255u)
        convolveWith<std::int32_t, float>(source, destination, boxSize, passes);
    else
        convolveWith<std::uint64_t, double>(source, destination, boxSize, passes);
}

} // namespace

void convolve(const QImage& source, QImage& destination, std::uint32_t boxSize)
{
    if (source.isNull() || destination.size() != source.size() || destination.format() != source.format())
        return;
    // The destination first: a destination sharing the source's pixels parts from them here.
    const Rows<std::uint8_t> out = writable(destination);
    convolvePasses(readable(source), out, boxSize, 1);
}

void blur(QImage& image, std::uint32_t boxSize, int passes)
{
    if (image.isNull() || passes < 1)
        return;
    const Rows<std::uint8_t> rows = writable(image);
    convolvePasses(readable(rows), rows, boxSize, passes);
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

template <typename Pixel> void multiplyImage(const QImage& source, QImage& destination, const Pixel& multiplied)
{
    for (int y = 0; y < source.height(); ++y) {
        // The destination first: one sharing the source's pixels parts from them before they are read.
        auto* out = reinterpret_cast<QRgb*>(destination.scanLine(y));
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < source.width(); ++x)
            out[x] = multiplied(in[x]);
    }
}

#if defined(__SSE2__)
// multiplyPixel at 256ths in SSE2 registers, to the same result: each output sums the products of the
// blue and green entries and of the red and alpha entries in pairs, and the packs' saturation limits it
// to 0 to 255. x86 keeps a pixel's bytes in the matrix's order.
class PixelMatrix {
public:
    explicit PixelMatrix(const ColorMatrix& m)
        : blueGreen_(_mm_setr_epi16(m[0], m[4], m[1], m[5], m[2], m[6], m[3], m[7])),
          redAlpha_(_mm_setr_epi16(m[8], m[12], m[9], m[13], m[10], m[14], m[11], m[15]))
    { }
    QRgb operator()(QRgb pixel) const
    {
        const __m128i channels = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(pixel)), _mm_setzero_si128());
        const __m128i blueGreen = _mm_shuffle_epi32(channels, _MM_SHUFFLE(0, 0, 0, 0));
        const __m128i redAlpha = _mm_shuffle_epi32(channels, _MM_SHUFFLE(1, 1, 1, 1));
        const __m128i sums =
            _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(blueGreen, blueGreen_), _mm_madd_epi16(redAlpha, redAlpha_)),
                          _mm_set1_epi32(colorMatrixDivisor / 2));
        const __m128i words = _mm_packs_epi32(_mm_srai_epi32(sums, 8), _mm_setzero_si128());
        const __m128i limited = _mm_min_epi16(_mm_max_epi16(words, _mm_setzero_si128()), _mm_set1_epi16(255));
        // Premultiplied colour never exceeds its alpha.
        const __m128i colours = _mm_min_epi16(limited, _mm_shufflelo_epi16(limited, _MM_SHUFFLE(3, 3, 3, 3)));
        return QRgb(_mm_cvtsi128_si32(_mm_packus_epi16(colours, colours)));
    }

private:
    __m128i blueGreen_;
    __m128i redAlpha_;
};
#endif

} // namespace

void multiply(const QImage& source, QImage& destination, const ColorMatrix& matrix, int divisor)
{
    if (source.isNull() || destination.size() != source.size() || divisor <= 0)
        return;
#if defined(__SSE2__)
    if (divisor == colorMatrixDivisor) {
        multiplyImage(source, destination, PixelMatrix(matrix));
        return;
    }
#endif
    // A local copy: the compiler need not reload entries that the pixel writes might have changed.
    int m[16];
    std::copy(matrix.begin(), matrix.end(), m);
    const int half = divisor / 2;
    if (divisor == colorMatrixDivisor) {
        multiplyImage(source, destination, [&m, half](QRgb pixel) {
            return multiplyPixel(pixel, m, half, [](int sum) { return sum >> 8; });
        });
        return;
    }
    multiplyImage(source, destination, [&m, half, divisor](QRgb pixel) {
        return multiplyPixel(
            pixel, m, half, [divisor](int sum) { return sum < 0 ? -((-sum + divisor - 1) / divisor) : sum / divisor; });
    });
}

} // namespace VeskKitCore::BoxBlur
