/*
 * Makes a blurred, optionally tinted and masked copy of an image. The picture is first redrawn at
 * the screen's scale; a copy of that is blurred, has its saturation changed and is cut by the
 * mask, then is painted back over the sharp picture, with the tint on top. The named variants at
 * the end only choose the radius, tint and saturation for that one path. Failures are returned as
 * an empty optional, so callers must check before using the image.
 */
#include "VeskKitCore/Graphics/ImageBlur.h"

#include "VeskKitCore/Graphics/BoxBlur.h"
#include "VeskKitCore/Graphics/ImageHelpers.h"
#include "VeskKitCore/Graphics/ScreenScale.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <QDebug>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace VeskKitCore {

namespace {

QString describe(const QImage& image)
{
    QString text;
    // The temporary stream ends with this statement, so the text is complete when it is returned.
    QDebug(&text).nospace() << image;
    return text;
}

// The image drawn over the whole canvas; an image already of the canvas's pixels is only converted.
QImage redrawnAtScale(const QImage& image, const QSizeF& size, double scale)
{
    // Equal pixel counts need no resampling, which would only soften the picture; just the format
    // and the ratio are set.
    if (image.size() == pixelSize(size, scale)) {
        QImage converted = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        converted.setDevicePixelRatio(scale);
        return converted;
    }
    QImage canvas = transparentCanvas(size, scale);
    if (canvas.isNull())
        return canvas;
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), size), image);
    return canvas;
}

// Coverage of the mask over the size: its alpha when it has one, else its grey level.
QImage maskCoverage(const QImage& mask)
{
    if (mask.hasAlphaChannel())
        return mask;
    const QImage grey = mask.convertToFormat(QImage::Format_Grayscale8);
    QImage coverage(grey.size(), QImage::Format_Alpha8);
    if (coverage.isNull())
        return coverage;
    // Both formats hold one byte per pixel, so a grey level becomes an alpha unchanged: white 255
    // covers fully, black 0 not at all. Rows are copied one by one, by width, leaving any padding
    // at their ends alone.
    for (int y = 0; y < grey.height(); ++y)
        std::copy_n(grey.constScanLine(y), grey.width(), coverage.scanLine(y));
    coverage.setDevicePixelRatio(mask.devicePixelRatio());
    return coverage;
}

QImage masked(QImage effect, const QImage& mask, const QSizeF& size)
{
    QPainter painter(&effect);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Keeps what is already painted in proportion to the mask's alpha, so an alpha of 0 clears the
    // effect there and 255 leaves it whole.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(QRectF(QPointF(0, 0), size), maskCoverage(mask));
    return effect;
}

// Three box passes and the optional saturation change, in place on a copy; null when it cannot be had.
QImage blurEffect(const QImage& base, double scale, double radius, bool changesSaturation, double saturationDeltaFactor)
{
    // A deep copy, since the blur works in place and the caller still needs the sharp base to
    // paint on.
    QImage effect = base.copy();
    if (effect.isNull())
        return {};
    effect.setDevicePixelRatio(scale);
    // A radius of 30 at scale 2 gives 202.8, floored to 202 and made odd: a box of 203 pixels.
    BoxBlur::blur(effect, BoxBlur::boxSize(radius, scale), 3);
    if (changesSaturation)
        BoxBlur::multiply(effect, effect, BoxBlur::saturationMatrix(saturationDeltaFactor));
    return effect;
}

} // namespace

std::optional<QImage> applyingBlur(const QImage& image, double radius, std::optional<QColor> tintColor,
                                   double saturationDeltaFactor, const std::optional<QImage>& maskImage)
{
    const QSizeF size = pointSize(image);
    if (size.width() < 1 || size.height() < 1) {
        qCWarning(Log::kit).noquote() << QStringLiteral("*** error: invalid size: ") + QString::number(size.width()) + QStringLiteral(" x ")
                  + QString::number(size.height()) + QStringLiteral(". Both dimensions must be >= 1: ") + describe(image);
        return std::nullopt;
    }
    if (image.isNull()) {
        qCWarning(Log::kit).noquote() << QStringLiteral("*** error: image must be backed by a CGImage: ") + describe(image);
        return std::nullopt;
    }
    // Checked whatever the radius, so a null mask fails the call even when no blur would use it.
    if (maskImage && maskImage->isNull()) {
        qCWarning(Log::kit).noquote() << QStringLiteral("*** error: maskImage must be backed by a CGImage: ") + describe(*maskImage);
        return std::nullopt;
    }

    const double scale = mainScreenScale();
    constexpr double epsilon = double(std::numeric_limits<float>::epsilon());
    // Without a blur, the saturation factor and the mask have no effect; only the tint can still
    // change the picture.
    const bool hasBlur = radius > epsilon;
    const bool changesSaturation = std::abs(saturationDeltaFactor - 1.0) > epsilon;

    // The image at the screen's scale: the input of the blur and the base of the result.
    QImage result = redrawnAtScale(image, size, scale);
    if (result.isNull())
        return std::nullopt;
    QImage effect;
    if (hasBlur) {
        effect = blurEffect(result, scale, radius, changesSaturation, saturationDeltaFactor);
        if (effect.isNull()) {
            qCWarning(Log::kit).noquote() << QStringLiteral("*** error: failed to capture blur effect image (out of memory?): ") + describe(image);
            return std::nullopt;
        }
        if (maskImage)
            effect = masked(effect, *maskImage, size);
    }

    // Where the mask has cleared the effect, the sharp picture stays visible beneath it.
    QPainter painter(&result);
    if (hasBlur)
        painter.drawImage(QRectF(QPointF(0, 0), size), effect);
    // The tint fills the whole canvas, including the parts the mask keeps free of blur.
    if (tintColor)
        painter.fillRect(QRectF(QPointF(0, 0), size), *tintColor);
    // The painter must let go of the image before it is moved into the returned optional.
    painter.end();
    return result;
}

std::optional<QImage> whiteTintBlurred(const QImage& image, double white, double alpha, double radius)
{
    const QColor tint = QColor::fromRgbF(float(white), float(white), float(white), float(alpha));
    // A factor of 1.8 pushes each channel away from the pixel's luminance, so the colours stay
    // vivid under the grey tint. An alpha of 0.3 leaves 70% of the blurred picture showing
    // through.
    return applyingBlur(image, radius, tint, 1.8);
}

std::optional<QImage> lightBlurred(const QImage& image)
{
    return whiteTintBlurred(image, 1.0, 0.3, 30);
}

std::optional<QImage> extraLightBlurred(const QImage& image)
{
    return whiteTintBlurred(image, 0.97, 0.82, 20);
}

std::optional<QImage> darkBlurred(const QImage& image)
{
    return whiteTintBlurred(image, 0.11, 0.73, 20);
}

std::optional<QImage> tintBlurred(const QImage& image, const QColor& color)
{
    QColor tint = color;
    // Replaces whatever alpha the caller's colour had.
    tint.setAlphaF(0.6f);
    // A factor of -1 mirrors each channel about the luminance L, as 2L - c: greys stay as they
    // are, while an opaque pure blue of 255 turns into red 37, green 37, blue 0, its negative blue
    // being limited to 0.
    return applyingBlur(image, 10, tint, -1.0);
}

} // namespace VeskKitCore
