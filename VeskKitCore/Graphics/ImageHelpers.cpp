/*
 * Measures images in points, picks colours out of them and redraws them. The resizing functions
 * work out sizes or rectangles in points and hand them to rendered(), which stretches the whole
 * image into a canvas from transparentCanvas(). Tinting builds its own image instead and so keeps
 * the source's pixel size. Failure comes back as a null image or an empty optional, which callers
 * have to test for.
 */
#include "VeskKitCore/Graphics/ImageHelpers.h"

#include "VeskKitCore/Graphics/Geometry.h"
#include "VeskKitCore/Graphics/ScreenScale.h"

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace VeskKitCore {

QSizeF pointSize(const QImage& image)
{
    const double ratio = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0;
    return QSizeF(image.width() / ratio, image.height() / ratio);
}

QSize pixelSize(const QSizeF& size, double scale)
{
    // Zero, negative and NaN lengths give 0 pixels; 33.5 points at scale 1.5 is 50.25 and gives
    // 50.
    const auto pixels = [scale](double points) { return points > 0 ? int(std::lround(points * scale)) : 0; };
    return QSize(pixels(size.width()), pixels(size.height()));
}

QImage transparentCanvas(const QSizeF& size, double scale)
{
    const QSize pixels = pixelSize(size, scale);
    if (pixels.width() < 1 || pixels.height() < 1)
        return {};
    QImage canvas(pixels, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        return {};
    // With the ratio set, a painter on the canvas works in points, which rendered() relies on.
    canvas.setDevicePixelRatio(scale);
    canvas.fill(Qt::transparent);
    return canvas;
}

std::optional<QColor> averageColor(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    // Premultiplied channels already carry their alpha, so plain sums are weighted by it. One
    // opaque red and one clear pixel sum to red 255 and alpha 255: red comes out full, and alpha
    // is 127.5, rounded to 128 of 255.
    const QImage premultiplied = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    quint64 sums[4] = {0, 0, 0, 0};
    for (int y = 0; y < premultiplied.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(premultiplied.constScanLine(y));
        for (int x = 0; x < premultiplied.width(); ++x) {
            sums[0] += quint64(qRed(row[x]));
            sums[1] += quint64(qGreen(row[x]));
            sums[2] += quint64(qBlue(row[x]));
            sums[3] += quint64(qAlpha(row[x]));
        }
    }
    const double count = double(premultiplied.width()) * premultiplied.height();
    // Quantised to bytes, as a one-pixel RGBA8 rendering of the average would be.
    const auto byte = [](double value) { return std::clamp(std::round(value), 0.0, 255.0) / 255.0; };
    const double alpha = byte(double(sums[3]) / count);
    // With no alpha at all, the channel division below would be by zero.
    if (sums[3] == 0)
        return QColor::fromRgbF(0, 0, 0, 0);
    const auto channel = [&](quint64 sum) { return float(byte(255.0 * double(sum) / double(sums[3]))); };
    return QColor::fromRgbF(channel(sums[0]), channel(sums[1]), channel(sums[2]), float(alpha));
}

std::optional<QColor> pixelColor(const QImage& image, const QPointF& point)
{
    const QSizeF size = pointSize(image);
    // The negated range test also refuses NaN coordinates.
    if (image.isNull() || !(point.x() >= 0 && point.x() < size.width() && point.y() >= 0 && point.y() < size.height()))
        return std::nullopt;
    const double ratio = image.width() / size.width();
    // The min keeps a product that rounds up to the width inside the last column.
    const int x = std::min(image.width() - 1, int(std::floor(point.x() * ratio)));
    const int y = std::min(image.height() - 1, int(std::floor(point.y() * ratio)));
    return image.pixelColor(x, y);
}

// A relative coordinate of 1 lands on the far edge, outside the half-open range, and gives none.
std::optional<QColor> pixelColorAtRelative(const QImage& image, const QPointF& relative)
{
    const QSizeF size = pointSize(image);
    return pixelColor(image, QPointF(relative.x() * size.width(), relative.y() * size.height()));
}

QImage rendered(const QImage& image, const QSizeF& canvasSize, const QPointF& origin, std::optional<QSizeF> drawSize,
                double cornerRadius)
{
    QImage canvas = transparentCanvas(canvasSize, mainScreenScale());
    if (canvas.isNull())
        return canvas;
    QPainter painter(&canvas);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // The clip has to be set before the image is drawn; it rounds the canvas's corners, not those
    // of the draw rectangle.
    if (cornerRadius > 0) {
        QPainterPath corners;
        corners.addRoundedRect(QRectF(QPointF(0, 0), canvasSize), cornerRadius, cornerRadius);
        painter.setClipPath(corners);
    }
    painter.drawImage(QRectF(origin, drawSize.value_or(canvasSize)), image);
    painter.end();
    return canvas;
}

QImage scaled(const QImage& image, double factor)
{
    return rendered(image, pointSize(image) * factor, QPointF(0, 0));
}

QImage aspectFitted(const QImage& image, const QSizeF& size, double cornerRadius)
{
    // Only the fitted size is used, so the canvas shrinks to it instead of leaving empty bands.
    const QRectF fitted = rectWithAspectRatioInside(pointSize(image), QRectF(QPointF(0, 0), size));
    return rendered(image, fitted.size(), QPointF(0, 0), std::nullopt, cornerRadius);
}

QRectF resizedToFitDrawRect(const QSizeF& imageSize, const QSizeF& target)
{
    constexpr double unbounded = std::numeric_limits<double>::max();
    // The image's shape alone picks the side to fill. A 200 × 100 image in a 50 × 50 target
    // becomes 100 × 50 at x = (50 − 100) × 0.5 = −25, so 25 points are cut off on each side.
    if (imageSize.width() > imageSize.height()) {
        const QSizeF fitted = rectWithAspectRatioInside(imageSize, QRectF(0, 0, unbounded, target.height())).size();
        return {QPointF(std::round((target.width() - fitted.width()) * 0.5), 0), fitted};
    }
    const QSizeF fitted = rectWithAspectRatioInside(imageSize, QRectF(0, 0, target.width(), unbounded)).size();
    return {QPointF(0, std::round((target.height() - fitted.height()) * 0.5)), fitted};
}

QImage resizedToFit(const QImage& image, const QSizeF& target, double cornerRadius)
{
    const QRectF draw = resizedToFitDrawRect(pointSize(image), target);
    return rendered(image, target, draw.topLeft(), draw.size(), cornerRadius);
}

QImage tinted(const QImage& image, const QColor& color)
{
    if (image.isNull())
        return {};
    QImage result(image.size(), QImage::Format_ARGB32_Premultiplied);
    if (result.isNull())
        return {};
    // Set before painting, so that the image drawn at (0, 0) covers the result pixel for pixel.
    result.setDevicePixelRatio(image.devicePixelRatio());
    result.fill(color);
    QPainter painter(&result);
    // DestinationIn keeps the fill and multiplies it by the image's alpha; the image's own colours
    // play no part.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(0, 0, image);
    painter.end();
    return result;
}

namespace {

std::optional<QByteArray> pngData(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return std::nullopt;
    return bytes;
}

} // namespace

bool isEqualByPngData(const QImage& first, const QImage& second)
{
    if (first.isNull() && second.isNull())
        return true;
    // Copies that still share their pixels have the same cache key, which spares encoding both.
    if (!first.isNull() && first.cacheKey() == second.cacheKey())
        return true;
    return pngData(first) == pngData(second);
}

} // namespace VeskKitCore
