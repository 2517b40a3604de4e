#include "Tolva/Player/FullScreen/PlayerBackdrop.h"

#include "TolvaUI/Resources/Glow.h"


#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Tolva::PlayerBackdrop {

namespace {

QImage premultiplied(QImage image) { return std::move(image).convertToFormat(QImage::Format_ARGB32_Premultiplied); }

// The nearest integer to a value that is not negative, halves rounded up, as std::lround rounds them
// without its call.
inline long roundedUp(double value)
{
    return long(value + 0.5);
}

// A pixel's four channels in the order they lie in memory, two to a vector. Doubles, as a channel at a
// time was mixed before, so that no sample rounds another way.
#if defined(__SSE2__)
struct Channels {
    __m128d low;
    __m128d high;
};

inline Channels channels(QRgb pixel)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i lanes = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(pixel)), zero), zero);
    return {_mm_cvtepi32_pd(lanes), _mm_cvtepi32_pd(_mm_shuffle_epi32(lanes, _MM_SHUFFLE(1, 0, 3, 2)))};
}

inline Channels mixed(const Channels& from, const Channels& to, double share)
{
    const __m128d keep = _mm_set1_pd(1 - share);
    const __m128d take = _mm_set1_pd(share);
    return {_mm_add_pd(_mm_mul_pd(from.low, keep), _mm_mul_pd(to.low, take)),
            _mm_add_pd(_mm_mul_pd(from.high, keep), _mm_mul_pd(to.high, take))};
}

// Each channel rounded as roundedUp rounds it; none is negative.
inline QRgb pixelOf(const Channels& values)
{
    const __m128d half = _mm_set1_pd(0.5);
    const __m128i low = _mm_cvttpd_epi32(_mm_add_pd(values.low, half));
    const __m128i high = _mm_cvttpd_epi32(_mm_add_pd(values.high, half));
    const __m128i words = _mm_packs_epi32(_mm_unpacklo_epi64(low, high), _mm_setzero_si128());
    return QRgb(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
}
#else
struct Channels {
    double lanes[4];
};

inline Channels channels(QRgb pixel)
{
    std::uint8_t bytes[4];
    std::memcpy(bytes, &pixel, sizeof bytes);
    return {{double(bytes[0]), double(bytes[1]), double(bytes[2]), double(bytes[3])}};
}

inline Channels mixed(const Channels& from, const Channels& to, double share)
{
    Channels out;
    for (int c = 0; c < 4; ++c)
        out.lanes[c] = from.lanes[c] * (1 - share) + to.lanes[c] * share;
    return out;
}

inline QRgb pixelOf(const Channels& values)
{
    std::uint8_t bytes[4];
    for (int c = 0; c < 4; ++c)
        bytes[c] = std::uint8_t(roundedUp(values.lanes[c]));
    QRgb pixel;
    std::memcpy(&pixel, bytes, sizeof pixel);
    return pixel;
}
#endif

// A premultiplied image's pixels as the twirl reads them, without a call per pixel.
struct Pixels {
    const uchar* bits;
    qsizetype stride;
    int width;
    int height;

    explicit Pixels(const QImage& image)
        : bits(image.constBits()), stride(image.bytesPerLine()), width(image.width()), height(image.height())
    {
    }
    const QRgb* row(int y) const { return reinterpret_cast<const QRgb*>(bits + stride * y); }
};

// Bilinear sample of a premultiplied image at (x, y), clamped to its edges; the four channels mixed at once.
QRgb sample(const Pixels& image, double x, double y)
{
    const int w = image.width;
    const int h = image.height;
    x = std::clamp(x, 0.0, double(w - 1));
    y = std::clamp(y, 0.0, double(h - 1));
    const int x0 = int(x);
    const int y0 = int(y);
    const int x1 = std::min(x0 + 1, w - 1);
    const int y1 = std::min(y0 + 1, h - 1);
    const double fx = x - x0;
    const double fy = y - y0;
    const QRgb* row0 = image.row(y0);
    const QRgb* row1 = image.row(y1);
    return pixelOf(mixed(mixed(channels(row0[x0]), channels(row0[x1]), fx),
                         mixed(channels(row1[x0]), channels(row1[x1]), fx), fy));
}

// Straight colour through the table, premultiplied again: a translucent pixel keeps its alpha.
inline QRgb throughTable(QRgb pixel, const std::array<uchar, 256>& table)
{
    const int a = qAlpha(pixel);
    if (a == 255)
        return qRgba(table[std::size_t(qRed(pixel))], table[std::size_t(qGreen(pixel))],
                     table[std::size_t(qBlue(pixel))], 255);
    if (a == 0)
        return pixel;
    const auto channel = [&](int value) { return table[std::size_t(std::min(255, value * 255 / a))] * a / 255; };
    return qRgba(channel(qRed(pixel)), channel(qGreen(pixel)), channel(qBlue(pixel)), a);
}

// Unsharp mask in place: the difference from a blur of the radius, added back intensity times. The blur is
// made in the scratch picture, of the image's size and format, whose pixels it replaces.
void sharpenWith(QImage& image, QImage& scratch, double intensity, double radius)
{
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(scratch.scanLine(y), image.constScanLine(y), std::size_t(image.width()) * sizeof(QRgb));
    const QImage soft = Glow::blurred(std::move(scratch), radius);
    for (int y = 0; y < image.height(); ++y) {
        const auto* blur = reinterpret_cast<const QRgb*>(soft.constScanLine(y));
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb in = line[x];
            const int a = qAlpha(in);
            // Rounded as std::lround rounds: a negative sum ends at 0 either way.
            const auto channel = [&](int value, int blurred) {
                return int(std::clamp<long>(roundedUp(value + intensity * (value - blurred)), 0, a));
            };
            line[x] = qRgba(channel(qRed(in), qRed(blur[x])), channel(qGreen(in), qGreen(blur[x])),
                            channel(qBlue(in), qBlue(blur[x])), a);
        }
    }
}

// The twirl of a premultiplied source drawn into `out`, of its size and format.
void twirlInto(QImage& out, const QImage& source, QPointF centre, double radius, double angle)
{
    // The turn eases from the whole angle at the centre to none at the radius; its cosines and sines
    // come from a table of the eased share, finer than a pixel's worth of turn.
    constexpr int steps = 4096;
    std::vector<std::pair<double, double>> turns(steps + 1);
    for (int i = 0; i <= steps; ++i)
        turns[std::size_t(i)] = {std::cos(angle * i / steps), std::sin(angle * i / steps)};
    const double radiusSquared = radius * radius;
    const Pixels pixels(source);
    const int width = out.width();
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        const QRgb* in = pixels.row(y);
        const double dy = y - centre.y();
        // Only the span of the row that may lie within the radius is turned, a pixel wider either side
        // than the circle's chord; each of its pixels is still tested.
        const double chord = radiusSquared - dy * dy;
        const double half = chord > 0 ? std::sqrt(chord) : -2;
        const int first = int(std::clamp(std::floor(centre.x() - half) - 1, 0.0, double(width)));
        const int last = int(std::clamp(std::ceil(centre.x() + half) + 2, double(first), double(width)));
        std::copy(in, in + first, line);
        std::copy(in + last, in + width, line + last);
        for (int x = first; x < last; ++x) {
            const double dx = x - centre.x();
            const double squared = dx * dx + dy * dy;
            if (squared >= radiusSquared) {
                line[x] = in[x];
                continue;
            }
            const double share = 1 - std::sqrt(squared) / radius;
            const auto& [c, s] = turns[std::size_t(roundedUp(share * share * steps))];
            line[x] = sample(pixels, centre.x() + dx * c - dy * s, centre.y() + dx * s + dy * c);
        }
    }
}

// The spare's own memory when nothing else holds it and it fits; else a new picture.
QImage twirlTarget(QImage spare, QSize size)
{
    if (spare.size() == size && spare.format() == QImage::Format_ARGB32_Premultiplied && spare.isDetached())
        return spare;
    return QImage(size, QImage::Format_ARGB32_Premultiplied);
}

} // namespace

QImage downscaled(const QImage& artwork)
{
    const int longer = std::max(artwork.width(), artwork.height());
    if (longer <= maximumSide)
        return artwork;
    const double factor = double(maximumSide) / longer;
    const int w = int(std::floor(artwork.width() * factor));
    const int h = int(std::floor(artwork.height() * factor));
    if (w < 1 || h < 1)
        return artwork;
    return artwork.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage twirled(const QImage& image, QPointF centre, double radius, double angle)
{
    if (image.isNull() || !(radius > 0))
        return image;
    const QImage source = premultiplied(image);
    QImage out(source.size(), QImage::Format_ARGB32_Premultiplied);
    if (!out.isNull())
        twirlInto(out, source, centre, radius, angle);
    return out;
}

QImage contrasted(QImage image, double contrast)
{
    if (image.isNull())
        return image;
    QImage out = premultiplied(std::move(image));
    std::array<uchar, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[std::size_t(i)] = uchar(std::clamp<long>(std::lround((i - 127.5) * contrast + 127.5), 0, 255));
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            line[x] = throughTable(line[x], table);
    }
    return out;
}

QImage sharpened(QImage image, double intensity, double radius)
{
    if (image.isNull())
        return image;
    QImage out = premultiplied(std::move(image));
    QImage scratch(out.size(), out.format());
    if (scratch.isNull())
        return {};
    sharpenWith(out, scratch, intensity, radius);
    return out;
}

QImage processed(const QImage& artwork, bool regularWidth, QImage spare)
{
    if (artwork.isNull())
        return {};
    QImage soft = Glow::blurred(Glow::saturated(premultiplied(downscaled(artwork)), 1.6), 12);
    if (soft.isNull())
        return {};
    const QPointF centre(0.5 * soft.width(), (1 - 0.52) * soft.height());
    const double radius = std::min(soft.width(), soft.height());
    soft = premultiplied(std::move(soft));
    QImage turned = twirlTarget(std::move(spare), soft.size());
    if (turned.isNull())
        return {};
    twirlInto(turned, soft, centre, radius, regularWidth ? 12 : 24);
    turned = contrasted(std::move(turned), 1.2);
    // The soft picture is spent once turned: it holds the sharpening's blur, and no third picture is made.
    sharpenWith(turned, soft, 4.0, 15);
    return turned;
}

QImage darkened(QImage image)
{
    if (image.isNull())
        return {};
    // Black at 120 of 255 drawn over, by hand: a QPainter on a worker needs the GUI application alive, which
    // a picture still being made at quit outlives.
    constexpr int shade = 120;
    QImage dark = premultiplied(std::move(image));
    for (int y = 0; y < dark.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(dark.scanLine(y));
        for (int x = 0; x < dark.width(); ++x) {
            const QRgb pixel = line[x];
            const auto keep = [](int channel) { return (channel * (255 - shade) + 127) / 255; };
            line[x] = qRgba(keep(qRed(pixel)), keep(qGreen(pixel)), keep(qBlue(pixel)), shade + keep(qAlpha(pixel)));
        }
    }
    return dark;
}

QImage make(const QImage& artwork, QImage spare)
{
    return darkened(processed(artwork, true, std::move(spare)));
}

Mode mode(int stored, bool savingPower)
{
    if (stored == 0)
        return savingPower ? Mode::staticArtwork : Mode::animated;
    return stored == 1 ? Mode::staticArtwork : Mode::off;
}

double loopSeconds(std::optional<double> stored, bool regularWidth)
{
    if (stored && std::isfinite(*stored) && *stored > 0)
        return std::max(*stored, 1.0);
    return regularWidth ? 64.0 : 42.0;
}

double driftAngle(double elapsed, double loop, bool forwardFirst)
{
    constexpr double pi = std::numbers::pi;
    if (!(loop > 0) || !std::isfinite(elapsed) || elapsed < 0)
        return forwardFirst ? pi : 2 * pi;
    const double halves = elapsed / loop;
    const auto index = static_cast<long long>(std::floor(halves));
    const double within = halves - double(index);
    const bool forward = (index % 2 == 0) == forwardFirst;
    return forward ? pi + pi * within : 2 * pi - pi * within;
}

} // namespace Tolva::PlayerBackdrop
