#include "Tolva/Player/FullScreen/PlayerBackdrop.h"

#include "TolvaUI/Resources/Glow.h"


#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace Tolva::PlayerBackdrop {

namespace {

QImage premultiplied(const QImage& image)
{
    return image.format() == QImage::Format_ARGB32_Premultiplied ? image
                                                                : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The nearest integer to a value that is not negative, halves rounded up, as std::lround rounds them
// without its call.
inline long roundedUp(double value)
{
    return long(value + 0.5);
}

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

// Bilinear sample of a premultiplied image at (x, y), clamped to its edges.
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
    const QRgb a = row0[x0], b = row0[x1], c = row1[x0], d = row1[x1];
    const auto mixChannel = [&](int shift) {
        const double top = ((a >> shift) & 0xff) * (1 - fx) + ((b >> shift) & 0xff) * fx;
        const double bottom = ((c >> shift) & 0xff) * (1 - fx) + ((d >> shift) & 0xff) * fx;
        return QRgb(roundedUp(top * (1 - fy) + bottom * fy)) << shift;
    };
    return mixChannel(24) | mixChannel(16) | mixChannel(8) | mixChannel(0);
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
    // The turn eases from the whole angle at the centre to none at the radius; its cosines and sines
    // come from a table of the eased share, finer than a pixel's worth of turn.
    constexpr int steps = 4096;
    std::vector<std::pair<double, double>> turns(steps + 1);
    for (int i = 0; i <= steps; ++i)
        turns[std::size_t(i)] = {std::cos(angle * i / steps), std::sin(angle * i / steps)};
    const double radiusSquared = radius * radius;
    const Pixels pixels(source);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        const double dy = y - centre.y();
        for (int x = 0; x < out.width(); ++x) {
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
    return out;
}

QImage contrasted(const QImage& image, double contrast)
{
    if (image.isNull())
        return image;
    QImage out = premultiplied(image).copy();
    std::array<uchar, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[std::size_t(i)] = uchar(std::clamp<long>(std::lround((i - 127.5) * contrast + 127.5), 0, 255));
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            const int a = qAlpha(p);
            if (a == 0)
                continue;
            // On the straight colour, so a translucent pixel keeps its alpha.
            const auto channel = [&](int value) { return table[std::size_t(std::min(255, value * 255 / a))] * a / 255; };
            line[x] = qRgba(channel(qRed(p)), channel(qGreen(p)), channel(qBlue(p)), a);
        }
    }
    return out;
}

QImage sharpened(const QImage& image, double intensity, double radius)
{
    if (image.isNull())
        return image;
    const QImage source = premultiplied(image);
    const QImage soft = premultiplied(Glow::blurred(source, radius));
    QImage out(source.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < out.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        const auto* blur = reinterpret_cast<const QRgb*>(soft.constScanLine(y));
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const int a = qAlpha(in[x]);
            const auto channel = [&](int value, int blurred) {
                return int(std::clamp<long>(std::lround(value + intensity * (value - blurred)), 0, a));
            };
            line[x] = qRgba(channel(qRed(in[x]), qRed(blur[x])), channel(qGreen(in[x]), qGreen(blur[x])),
                            channel(qBlue(in[x]), qBlue(blur[x])), a);
        }
    }
    return out;
}

QImage processed(const QImage& artwork, bool regularWidth)
{
    if (artwork.isNull())
        return {};
    const QImage small = premultiplied(downscaled(artwork));
    const QImage soft = Glow::blurred(Glow::saturated(small, 1.6), 12);
    if (soft.isNull())
        return {};
    const QPointF centre(0.5 * soft.width(), (1 - 0.52) * soft.height());
    const double radius = std::min(soft.width(), soft.height());
    const QImage turned = twirled(soft, centre, radius, regularWidth ? 12 : 24);
    return sharpened(contrasted(turned, 1.2), 4.0, 15);
}

QImage darkened(const QImage& image)
{
    if (image.isNull())
        return {};
    // Black at 120 of 255 drawn over, by hand: a QPainter on a worker needs the GUI application alive, which
    // a picture still being made at quit outlives.
    constexpr int shade = 120;
    QImage dark = premultiplied(image).copy();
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

QImage make(const QImage& artwork)
{
    return darkened(processed(artwork));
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
