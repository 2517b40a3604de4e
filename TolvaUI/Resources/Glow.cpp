#include "TolvaUI/Resources/Glow.h"

#include "VeskKitCore/Graphics/BoxBlur.h"

#include <QPainter>

#include <cmath>

namespace Tolva::Glow {

QImage blurred(const QImage& image, double radiusPixels)
{
    if (image.isNull())
        return {};
    QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const std::uint32_t box = VeskKitCore::BoxBlur::boxSize(radiusPixels / 3.0, 1.0);
    if (box <= 1)
        return source;
    QImage scratch(source.size(), source.format());
    for (int pass = 0; pass < 3; ++pass) {
        VeskKitCore::BoxBlur::convolve(source, scratch, box);
        std::swap(source, scratch);
    }
    source.setDevicePixelRatio(image.devicePixelRatio());
    return source;
}

QImage saturated(const QImage& image, double factor)
{
    if (image.isNull())
        return {};
    const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage result(source.size(), source.format());
    VeskKitCore::BoxBlur::multiply(source, result, VeskKitCore::BoxBlur::saturationMatrix(factor));
    result.setDevicePixelRatio(image.devicePixelRatio());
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
    QImage padded(size + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
    padded.fill(Qt::transparent);
    {
        QPainter painter(&padded);
        painter.drawImage(QPoint(margin, margin), saturated(drawn, saturation));
    }
    return blurred(padded, radius / std::max(1.0, scale));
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
        painter.drawRoundedRect(QRectF(140, 140, 300, 300), cornerRadius, cornerRadius);
    }
    QImage result = blurred(canvas, 140.0);
    return result.isNull() ? canvas : result;
}

} // namespace Tolva::Glow
