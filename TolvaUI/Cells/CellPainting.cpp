#include "TolvaUI/Cells/CellPainting.h"

#include "TolvaUI/Cells/CellRoles.h"
#include "TolvaUI/Resources/ModuleImages.h"

#include <QCache>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPaintDevice>
#include <QPixmapCache>
#include <QStaticText>
#include <QTextLayout>

#include <algorithm>

namespace Tolva::CellPainting {

void fillRoundedRect(QPainter& painter, const QRectF& rect, double radius, int cornerMask, const QColor& color)
{
    if (color.alpha() == 0 || rect.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const double r = std::min({radius, rect.width() / 2, rect.height() / 2});
    if (cornerMask == 15) {
        painter.drawRoundedRect(rect, r, r);
    } else if (cornerMask == 0 || r <= 0) {
        painter.drawRect(rect);
    } else {
        QPainterPath path;
        const auto corner = [&](int bit) { return (cornerMask & bit) ? r : 0.0; };
        const double tl = corner(1), tr = corner(2), bl = corner(4), br = corner(8);
        path.moveTo(rect.left() + tl, rect.top());
        path.lineTo(rect.right() - tr, rect.top());
        if (tr > 0)
            path.arcTo(QRectF(rect.right() - 2 * tr, rect.top(), 2 * tr, 2 * tr), 90, -90);
        path.lineTo(rect.right(), rect.bottom() - br);
        if (br > 0)
            path.arcTo(QRectF(rect.right() - 2 * br, rect.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
        path.lineTo(rect.left() + bl, rect.bottom());
        if (bl > 0)
            path.arcTo(QRectF(rect.left(), rect.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
        path.lineTo(rect.left(), rect.top() + tl);
        if (tl > 0)
            path.arcTo(QRectF(rect.left(), rect.top(), 2 * tl, 2 * tl), 180, -90);
        path.closeSubpath();
        painter.drawPath(path);
    }
    painter.restore();
}

void drawElidedText(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
                    Qt::Alignment alignment)
{
    if (text.isEmpty() || rect.width() <= 0)
        return;
    // Laid-out lines are kept: rows repaint the same texts on every selection, hover and animation step,
    // and shaping them is most of a row's cost.
    static QCache<QString, QStaticText> cache(2000);
    const QString key = font.key() + QLatin1Char('|') + QString::number(static_cast<int>(rect.width())) + QLatin1Char('|') + text;
    QStaticText* laidOut = cache.object(key);
    if (!laidOut) {
        const QFontMetricsF metrics(font);
        laidOut = new QStaticText(metrics.elidedText(text, Qt::ElideRight, rect.width()));
        laidOut->setTextFormat(Qt::PlainText);
        laidOut->prepare(QTransform(), font);
        cache.insert(key, laidOut);
    }
    const QSizeF size = laidOut->size();
    double x = rect.left();
    if (alignment & Qt::AlignRight)
        x = rect.right() - size.width();
    else if (alignment & Qt::AlignHCenter)
        x = rect.center().x() - size.width() / 2;
    double y = rect.top();
    if (alignment & Qt::AlignVCenter)
        y = rect.center().y() - size.height() / 2;
    else if (alignment & Qt::AlignBottom)
        y = rect.bottom() - size.height();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawStaticText(QPointF(x, y), *laidOut);
}

double drawWrappedText(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
                       int maxLines, Qt::Alignment alignment)
{
    if (text.isEmpty() || rect.width() <= 0)
        return 0.0;
    struct Lines {
        std::vector<QStaticText> lines;
        std::vector<double> widths;
    };
    static QCache<QString, Lines> cache(1000);
    const QString key = font.key() + QLatin1Char('|') + QString::number(static_cast<int>(rect.width())) + QLatin1Char('|')
        + QString::number(maxLines) + QLatin1Char('|') + text;
    Lines* laidOut = cache.object(key);
    const QFontMetricsF metrics(font);
    if (!laidOut) {
        laidOut = new Lines;
        QTextLayout layout(text, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        QStringList lines;
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(rect.width());
            if (maxLines > 0 && static_cast<int>(lines.size()) == maxLines - 1) {
                lines << metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, rect.width());
                break;
            }
            lines << text.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        for (const QString& line : lines) {
            QStaticText staticText(line);
            staticText.setTextFormat(Qt::PlainText);
            staticText.prepare(QTransform(), font);
            laidOut->widths.push_back(staticText.size().width());
            laidOut->lines.push_back(std::move(staticText));
        }
        cache.insert(key, laidOut);
    }
    painter.setFont(font);
    painter.setPen(color);
    double y = rect.top();
    const double lineHeight = metrics.height();
    for (std::size_t i = 0; i < laidOut->lines.size(); ++i) {
        double x = rect.left();
        if (alignment & Qt::AlignRight)
            x = rect.right() - laidOut->widths[i];
        else if (alignment & Qt::AlignHCenter)
            x = rect.center().x() - laidOut->widths[i] / 2;
        painter.drawStaticText(QPointF(x, y), laidOut->lines[i]);
        y += lineHeight;
    }
    return y - rect.top();
}

QPixmap artworkPixmap(const QModelIndex& index)
{
    const QVariant value = index.data(CellRoles::artwork);
    if (value.canConvert<QPixmap>() && value.typeId() == QMetaType::QPixmap)
        return value.value<QPixmap>();
    if (value.typeId() == QMetaType::QImage) {
        // Converted once per image, so the rounded copies of it are found again.
        const QImage image = value.value<QImage>();
        if (image.isNull())
            return {};
        const QString key = QStringLiteral("tolva-artwork-%1").arg(image.cacheKey());
        QPixmap pixmap;
        if (!QPixmapCache::find(key, &pixmap)) {
            pixmap = QPixmap::fromImage(image);
            QPixmapCache::insert(key, pixmap);
        }
        return pixmap;
    }
    return {};
}

namespace {

// Artwork already cropped, scaled and rounded for one size: rows draw the same few images on every
// repaint, and scaling and clipping them each time costs far more than a lookup.
QPixmap roundedArtwork(const QPixmap& artwork, const QSizeF& size, double radius, const QColor& border, double scale)
{
    static QCache<QString, QPixmap> cache(48 * 1024); // kilobytes
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6")
                            .arg(artwork.cacheKey())
                            .arg(size.width())
                            .arg(size.height())
                            .arg(radius)
                            .arg(border.rgba64(), 0, 16)
                            .arg(scale);
    if (const QPixmap* cached = cache.object(key))
        return *cached;
    const QSize pixels = (size * scale).toSize();
    if (pixels.isEmpty())
        return {};
    QImage canvas(pixels, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    canvas.setDevicePixelRatio(scale);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF rect(QPointF(0, 0), size);
        QPainterPath clip;
        clip.addRoundedRect(rect, radius, radius);
        painter.setClipPath(clip);
        if (!artwork.isNull()) {
            const QSizeF source = artwork.deviceIndependentSize();
            const double factor = std::max(rect.width() / source.width(), rect.height() / source.height());
            const QSizeF drawn = source * factor;
            painter.drawPixmap(QRectF(rect.center().x() - drawn.width() / 2, rect.center().y() - drawn.height() / 2,
                                      drawn.width(), drawn.height()),
                               artwork, QRectF(QPointF(0, 0), artwork.size()));
        }
        painter.setClipping(false);
        if (border.alpha() > 0) {
            const double hairline = 1.0 / scale;
            painter.setPen(QPen(border, hairline));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(rect.adjusted(hairline / 2, hairline / 2, -hairline / 2, -hairline / 2), radius, radius);
        }
    }
    auto* pixmap = new QPixmap(QPixmap::fromImage(std::move(canvas)));
    pixmap->setDevicePixelRatio(scale);
    const QPixmap result = *pixmap;
    cache.insert(key, pixmap, std::max(1, pixels.width() * pixels.height() * 4 / 1024));
    return result;
}

} // namespace

void drawArtwork(QPainter& painter, const QRectF& rect, const QPixmap& artwork, double radius, const QColor& border)
{
    const QPixmap rounded = roundedArtwork(artwork, rect.size(), radius, border, scaleOf(painter));
    if (!rounded.isNull())
        painter.drawPixmap(rect.topLeft(), rounded);
}

void drawModuleImage(QPainter& painter, const QRectF& rect, const QString& name, const QSizeF& size, const QColor& tint)
{
    const QPixmap pixmap = ModuleImages::pixmap(name, size, scaleOf(painter), tint);
    if (pixmap.isNull())
        return;
    painter.drawPixmap(QPointF(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2), pixmap);
}

double drawBadges(QPainter& painter, const QRectF& rect, bool liked, bool skipped, bool checked, const QColor& tint,
                  double badgeSide)
{
    double x = rect.left();
    const double spacing = 3.0;
    const auto draw = [&](const QString& name) {
        drawModuleImage(painter, QRectF(x, rect.center().y() - badgeSide / 2, badgeSide, badgeSide), name,
                        QSizeF(badgeSide, badgeSide), tint);
        x += badgeSide + spacing;
    };
    if (liked)
        draw(QStringLiteral("button-like-selected"));
    if (skipped)
        draw(QStringLiteral("icon-skip-12"));
    if (checked)
        draw(QStringLiteral("checkmark"));
    return x > rect.left() ? x - rect.left() : 0.0;
}

void drawSpinner(QPainter& painter, const QPointF& centre, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 8; ++i) {
        QColor spoke = color;
        spoke.setAlphaF(static_cast<float>(0.25 + 0.75 * i / 7.0) * color.alphaF());
        painter.setPen(QPen(spoke, 2.5, Qt::SolidLine, Qt::RoundCap));
        painter.save();
        painter.translate(centre);
        painter.rotate(i * 45.0);
        painter.drawLine(QPointF(0, -5), QPointF(0, -10));
        painter.restore();
    }
    painter.restore();
}

double scaleOf(const QPainter& painter)
{
    const QPaintDevice* device = painter.device();
    return device ? std::max(1.0, device->devicePixelRatioF()) : 1.0;
}

} // namespace Tolva::CellPainting
