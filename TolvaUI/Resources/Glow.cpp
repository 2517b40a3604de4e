/*
 * Blurs, saturates and recolours images in memory to make glows and soft shadows. radiosity()
 * scales the artwork, saturates it, sets it in a wider transparent frame and hands that to
 * blurred(). tintedCoverFlowShadow() takes the alpha of coverFlowShadow() as a mask and works out
 * a new colour for each pixel. The steps work on premultiplied pixels, and each painter ends with
 * its block before its image is passed on.
 */
#include "TolvaUI/Resources/Glow.h"

#include "VeskKitCore/Graphics/BoxBlur.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace Tolva::Glow {

QImage blurred(QImage image, double radiusPixels)
{
    if (image.isNull())
        return {};
    // Read before the image is moved from, and put back on the result afterwards.
    const qreal ratio = image.devicePixelRatio();
    QImage result = std::move(image).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const std::uint32_t box = VeskKitCore::BoxBlur::boxSize(radiusPixels / 3.0, 1.0);
    // A box of one pixel averages nothing, so the image goes back unblurred.
    if (box <= 1)
        return result;
    VeskKitCore::BoxBlur::blur(result, box, 3);
    result.setDevicePixelRatio(ratio);
    return result;
}

QImage saturated(QImage image, double factor)
{
    if (image.isNull())
        return {};
    const qreal ratio = image.devicePixelRatio();
    QImage result = std::move(image).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Each pixel is read before it is written over.
    VeskKitCore::BoxBlur::multiply(result, result, VeskKitCore::BoxBlur::saturationMatrix(factor));
    result.setDevicePixelRatio(ratio);
    return result;
}

QImage radiosity(const QImage& artwork, const QSize& size, double radius, double saturation, double scale)
{
    if (artwork.isNull() || size.isEmpty())
        return {};
    QImage drawn(size, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    {
        QPainter painter(&drawn);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint(0, 0), size), artwork);
    }
    // Room around the image for the blur to spread into.
    const int margin = static_cast<int>(std::ceil(radius));
    // A radius of 15.2 gives a margin of 16, so 100 × 100 becomes 132 × 132.
    QImage padded(size + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
    padded.fill(Qt::transparent);
    {
        QPainter painter(&padded);
        painter.drawImage(QPoint(margin, margin), saturated(std::move(drawn), saturation));
    }
    // A scale below 1 counts as 1, so the blur radius stays within the margin.
    return blurred(std::move(padded), radius / std::max(1.0, scale));
}

QImage coverFlowShadow(double cornerRadius)
{
    QImage canvas(580, 580, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        // The square leaves 140 free on each side, as much as the blur's radius: 140 + 300 + 140 =
        // 580.
        painter.drawRoundedRect(QRectF(140, 140, 300, 300), cornerRadius, cornerRadius);
    }
    return blurred(std::move(canvas), 140.0);
}

QImage tintedCoverFlowShadow(double cornerRadius, const QColor& color, double opacity)
{
    const QImage mask = coverFlowShadow(cornerRadius).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage result(mask.size(), QImage::Format_ARGB32_Premultiplied);
    if (result.isNull())
        return {};
    result.setDevicePixelRatio(mask.devicePixelRatio());
    // The raster engine's source-over: dst' = src + (dst * (255 - alpha) + rounding) / 255. With each channel
    // the colour less what the blend keeps of it, the colour over itself stays the colour.
    const auto keeps = [](int channel, int alpha) {
        const int product = channel * (255 - alpha);
        return (product + (product >> 8) + 0x80) >> 8;
    };
    const QRgb tint = color.rgb();
    const double clampedOpacity = std::clamp(opacity, 0.0, 1.0);
    for (int y = 0; y < mask.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < mask.width(); ++x) {
            const int alpha = int(std::lround(qAlpha(in[x]) * clampedOpacity));
            // For a channel of 200 at alpha 128, keeps() gives 100 and the pixel stores 200 - 100
            // = 100; blended over 200 that makes 100 + 100 = 200 again. At alpha 0 the pixel is
            // fully transparent, at 255 it is the plain colour.
            out[x] = qRgba(qRed(tint) - keeps(qRed(tint), alpha), qGreen(tint) - keeps(qGreen(tint), alpha),
                           qBlue(tint) - keeps(qBlue(tint), alpha), alpha);
        }
    }
    return result;
}

} // namespace Tolva::Glow
