/*
 * Draws the pieces that rows and tiles are made of: rounded fills, text, artwork, symbols, badges
 * and spinners. Text and artwork are rendered once into pixmaps at the device's scale and kept in
 * two caches bounded by size, so a repaint with the same inputs is mostly a lookup and a copy.
 * Under a rotated or zoomed painter, text is drawn as glyphs instead. Whatever alters the pixels
 * has to be part of a cache key, or an outdated image would be shown. The caches are function
 * statics without a lock, so drawing belongs on one thread.
 */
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
#include <array>
#include <cmath>
#include <vector>

namespace Tolva::CellPainting {

// The bits of cornerMask choose the round corners: 1 top left, 2 top right, 4 bottom left, 8
// bottom right. So 3 rounds the two upper corners and 15 all four.
void fillRoundedRect(QPainter& painter, const QRectF& rect, double radius, int cornerMask, const QColor& color)
{
    if (color.alpha() == 0 || rect.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // Capped at half the shorter side, so neighbouring corners can't overlap: a radius of 20 in a
    // rectangle of 100 by 24 becomes 12.
    const double r = std::min({radius, rect.width() / 2, rect.height() / 2});
    if (cornerMask == 15) {
        painter.drawRoundedRect(rect, r, r);
    } else if (cornerMask == 0 || r <= 0) {
        painter.drawRect(rect);
    } else {
        QPainterPath path;
        const auto corner = [&](int bit) { return (cornerMask & bit) ? r : 0.0; };
        const double tl = corner(1), tr = corner(2), bl = corner(4), br = corner(8);
        // The path runs clockwise from the top edge. Qt counts arc angles counter-clockwise from
        // three o'clock, hence the sweeps of -90. A corner with radius 0 skips its arc, and the
        // two lines meet in a square corner.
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

namespace {

// Laid-out text already rendered in its colour at the device's scale. Blending a small premultiplied
// image is several times cheaper than rasterising its glyphs, and rows repaint the same texts on every
// selection, hover, scroll and animation step.
struct TextSprite {
    QPixmap pixmap;  // transparent around the text, `padding` points on every side
    double width = 0.0; // of the widest line, in points
    double height = 0.0;
};

// Leaves room for ink that reaches past the measured box and would be cut off at the pixmap's
// edge.
constexpr double padding = 2.0;

struct TextKey {
    QFont font;
    QString text;
    // Whole points only, so widths of 120.2 and 120.8 share a sprite.
    int width = 0;
    int maxLines = 0; // 0: one elided line; below 0: wrapped without a limit
    // Horizontal bits only; drawText settles the vertical place when it paints the sprite, so one
    // sprite serves each vertical alignment.
    int alignment = 0;
    quint64 colour = 0;
    // The same text needs other pixels on a screen with another scale.
    double scale = 1.0;
    bool operator==(const TextKey&) const = default;
};

size_t qHash(const TextKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.font, key.text, key.width, key.maxLines, key.alignment, key.colour, key.scale);
}

// The lines of `text` in `width`: one elided line, or at most `maxLines` wrapped ones with the last elided.
QStringList layOut(const QString& text, const QFont& font, double width, int maxLines)
{
    const QFontMetricsF metrics(font);
    if (maxLines == 0)
        return {metrics.elidedText(text, Qt::ElideRight, width)};
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width has to be set before the line's start and length are read, since it decides
        // where the line breaks.
        line.setLineWidth(width);
        // The last allowed line is made from the whole rest of the text, not just the part that
        // fits, so eliding sees that something is cut and adds the ellipsis. With a limit of 2,
        // the second line takes everything after the first. A negative limit skips this, and the
        // loop ends when the text runs out.
        if (maxLines > 0 && static_cast<int>(lines.size()) == maxLines - 1) {
            lines << metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        // The space at the break is trimmed, or it would count in the line's width and shift
        // right-aligned and centred text.
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// The cache owns the sprite, and a later insert may delete it, so the pointer is to be used at
// once and not kept.
const TextSprite* textSprite(const TextKey& key, double width)
{
    static QCache<TextKey, TextSprite> cache(24 * 1024); // kilobytes
    if (const TextSprite* found = cache.object(key))
        return found;
    const QStringList lines = layOut(key.text, key.font, width, key.maxLines);
    std::vector<QStaticText> laidOut;
    auto* sprite = new TextSprite;
    for (const QString& line : lines) {
        QStaticText staticText(line);
        staticText.setTextFormat(Qt::PlainText);
        staticText.prepare(QTransform(), key.font);
        sprite->width = std::max(sprite->width, staticText.size().width());
        laidOut.push_back(std::move(staticText));
    }
    const double lineHeight = QFontMetricsF(key.font).height();
    sprite->height = key.maxLines == 0 && !laidOut.empty() ? laidOut.front().size().height()
                                                           : lineHeight * static_cast<double>(laidOut.size());
    // Rounded up so that no part of a pixel is lost: text 50.3 points wide at scale 2 needs (50.3
    // + 4) * 2 = 108.6, so 109 pixels.
    const QSize pixels(static_cast<int>(std::ceil((sprite->width + 2 * padding) * key.scale)),
                       static_cast<int>(std::ceil((sprite->height + 2 * padding) * key.scale)));
    QImage canvas(pixels, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    // With the ratio set, the painter below works in points, like the measured sizes.
    canvas.setDevicePixelRatio(key.scale);
    {
        // The block ends the painter before the canvas is moved into the pixmap; an image must not
        // be given away while it is painted on.
        QPainter painter(&canvas);
        painter.setFont(key.font);
        painter.setPen(QColor::fromRgba64(QRgba64::fromRgba64(key.colour)));
        double y = padding;
        for (const QStaticText& line : laidOut) {
            double x = padding;
            // Lines are aligned against the widest one here. drawText then aligns the sprite as a
            // whole, and the two together align each line in the rectangle.
            if (key.alignment & Qt::AlignRight)
                x += sprite->width - line.size().width();
            else if (key.alignment & Qt::AlignHCenter)
                x += (sprite->width - line.size().width()) / 2;
            painter.drawStaticText(QPointF(x, y), line);
            y += lineHeight;
        }
    }
    sprite->pixmap = QPixmap::fromImage(std::move(canvas));
    sprite->pixmap.setDevicePixelRatio(key.scale);
    // The cost is in kilobytes at four bytes a pixel: 200 by 40 pixels count as 31, and tiny
    // sprites as 1. QCache deletes an object that costs more than the whole cache, so the answer
    // is looked up again instead of using the raw pointer.
    cache.insert(key, sprite, std::max(1, pixels.width() * pixels.height() * 4 / 1024));
    return cache.object(key);
}

// Sprites are sharp only where the painter maps points to device pixels at the device's scale.
bool drawsSprites(const QPainter& painter, double scale)
{
    const QTransform transform = painter.deviceTransform();
    // The device transform includes the pixel ratio, so a plain painter on a screen of scale 2 has
    // factors of 2. Types up to TxScale include translation, so rows painted at an offset still
    // use sprites.
    return transform.type() <= QTransform::TxScale && transform.m11() == scale && transform.m22() == scale;
}

// A rotated or zoomed painter draws the glyphs themselves, each time.
QSizeF drawGlyphs(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
                  int maxLines, Qt::Alignment alignment)
{
    const QStringList lines = layOut(text, font, rect.width(), maxLines);
    const QFontMetricsF metrics(font);
    const double height = metrics.height() * static_cast<double>(lines.size());
    double y = rect.top();
    if (alignment & Qt::AlignVCenter)
        y = rect.center().y() - height / 2;
    else if (alignment & Qt::AlignBottom)
        y = rect.bottom() - height;
    painter.setFont(font);
    painter.setPen(color);
    double widest = 0.0;
    for (const QString& line : lines) {
        const double width = metrics.horizontalAdvance(line);
        widest = std::max(widest, width);
        double x = rect.left();
        if (alignment & Qt::AlignRight)
            x = rect.right() - width;
        else if (alignment & Qt::AlignHCenter)
            x = rect.center().x() - width / 2;
        // drawText places the baseline, so the ascent is added to the line's top.
        painter.drawText(QPointF(x, y + metrics.ascent()), line);
        y += metrics.height();
    }
    return {widest, height};
}

// Paints the text's lines in the rectangle as the alignment asks; answers the size the lines take.
QSizeF drawText(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
                int maxLines, Qt::Alignment alignment)
{
    const double scale = scaleOf(painter);
    if (!drawsSprites(painter, scale))
        return drawGlyphs(painter, rect, text, font, color, maxLines, alignment);
    const TextKey key{font, text, static_cast<int>(rect.width()), maxLines,
                      static_cast<int>(alignment & Qt::AlignHorizontal_Mask), color.rgba64(), scale};
    const TextSprite* sprite = textSprite(key, rect.width());
    if (!sprite)
        return {};
    double left = rect.left();
    if (alignment & Qt::AlignRight)
        left = rect.right() - sprite->width;
    else if (alignment & Qt::AlignHCenter)
        left = rect.center().x() - sprite->width / 2;
    double top = rect.top();
    if (alignment & Qt::AlignVCenter)
        top = rect.center().y() - sprite->height / 2;
    else if (alignment & Qt::AlignBottom)
        top = rect.bottom() - sprite->height;
    // The sprite carries padding around its text, so it is placed that much further up and left,
    // and the text itself starts at left and top.
    painter.drawPixmap(QPointF(left - padding, top - padding), sprite->pixmap);
    return {sprite->width, sprite->height};
}

} // namespace

void drawElidedText(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
                    Qt::Alignment alignment)
{
    if (text.isEmpty() || rect.width() <= 0)
        return;
    drawText(painter, rect, text, font, color, 0, alignment);
}

double drawWrappedText(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
                       int maxLines, Qt::Alignment alignment)
{
    if (text.isEmpty() || rect.width() <= 0)
        return 0.0;
    // A limit of 0 would mean one elided line further down, so wrapping without a limit is passed
    // as -1. With the vertical bits removed the text starts at the rectangle's top, and the height
    // answered tells where it ends.
    return drawText(painter, rect, text, font, color, maxLines > 0 ? maxLines : -1, alignment & ~Qt::AlignVertical_Mask)
        .height();
}

QPixmap artworkPixmap(const QModelIndex& index)
{
    const QVariant value = index.data(CellRoles::artwork);
    // An image converts to a pixmap too, so the type is also tested. Converting it here would give
    // a new pixmap, with a new cacheKey, on each call.
    if (value.canConvert<QPixmap>() && value.typeId() == QMetaType::QPixmap)
        return value.value<QPixmap>();
    if (value.typeId() == QMetaType::QImage) {
        // Converted once per image, so the rounded copies of it are found again.
        const QImage image = value.value<QImage>();
        if (image.isNull())
            return {};
        // Copies of one QImage share its cacheKey and a modified image gets another, so the entry
        // can't stand for outdated pixels.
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
struct ArtworkKey {
    qint64 artwork = 0;
    double width = 0.0;
    double height = 0.0;
    double radius = 0.0;
    quint64 border = 0;
    double scale = 1.0;
    bool operator==(const ArtworkKey&) const = default;
};

size_t qHash(const ArtworkKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.artwork, key.width, key.height, key.radius, key.border, key.scale);
}

// Rounded artwork in horizontal bands, each with its offset in points. When the part between the rounded
// corners is opaque it is kept without an alpha channel, so painting copies it instead of blending it:
// tiles are mostly artwork, and blending it is most of their cost.
struct Bands {
    std::array<std::pair<double, QPixmap>, 3> bands;
    int count = 0;
};

Bands splitOpaqueMiddle(const QImage& canvas, double radius, double scale)
{
    const auto asPixmap = [scale](const QImage& image) {
        QPixmap pixmap = QPixmap::fromImage(image);
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    };
    // The height of a corner in pixels plus one spare row: radius 8 at scale 2 gives 17.
    const int edge = static_cast<int>(std::ceil(radius * scale)) + 1;
    const int height = canvas.height();
    // There must be rows left between the corners: with an edge of 17, a canvas of 34 rows or
    // fewer stays in one piece.
    bool opaque = height > 2 * edge;
    for (int y = edge; opaque && y < height - edge; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
        for (int x = 0; x < canvas.width(); ++x)
            if (qAlpha(line[x]) != 255) {
                opaque = false;
                break;
            }
    }
    // One translucent pixel in the middle rows, as with artwork that has alpha or with none at
    // all, keeps the canvas whole and blended.
    if (!opaque)
        return {{{{0.0, asPixmap(canvas)}}}, 1};
    const int width = canvas.width();
    // The cuts are in pixels but the offsets in points: 100 rows with an edge of 17 at scale 2
    // give bands at 0, 8.5 and 41.5.
    return {{{{0.0, asPixmap(canvas.copy(0, 0, width, edge))},
              {edge / scale, asPixmap(canvas.copy(0, edge, width, height - 2 * edge).convertToFormat(QImage::Format_RGB32))},
              {(height - edge) / scale, asPixmap(canvas.copy(0, height - edge, width, edge))}}},
            3};
}

Bands roundedArtwork(const QPixmap& artwork, const QSizeF& size, double radius, const QColor& border, double scale)
{
    static QCache<ArtworkKey, Bands> cache(48 * 1024); // kilobytes
    const ArtworkKey key{artwork.cacheKey(), size.width(), size.height(), radius, border.rgba64(), scale};
    if (const Bands* cached = cache.object(key))
        return *cached;
    const QSize pixels = (size * scale).toSize();
    // With a band count of 0, drawArtwork paints nothing.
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
            // The larger factor makes the artwork cover the rectangle, and the clip cuts the
            // excess evenly. Artwork of 200 by 100 in a square of 50 takes max(0.25, 0.5), is
            // drawn at 100 by 50 and loses 25 points on the left and on the right.
            const double factor = std::max(rect.width() / source.width(), rect.height() / source.height());
            const QSizeF drawn = source * factor;
            painter.drawPixmap(QRectF(rect.center().x() - drawn.width() / 2, rect.center().y() - drawn.height() / 2,
                                      drawn.width(), drawn.height()),
                               artwork, QRectF(QPointF(0, 0), artwork.size()));
        }
        // Clipping ends before the border is drawn, as the clip would thin the antialiased outer
        // edge of the line.
        painter.setClipping(false);
        if (border.alpha() > 0) {
            // One device pixel in points. The outline is moved in by half of that, so the whole
            // line lies on the canvas: at scale 2 the pen is 0.5 wide and the inset 0.25.
            const double hairline = 1.0 / scale;
            painter.setPen(QPen(border, hairline));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(rect.adjusted(hairline / 2, hairline / 2, -hairline / 2, -hairline / 2), radius, radius);
        }
    }
    auto* bands = new Bands(splitOpaqueMiddle(canvas, radius, scale));
    // Copied before the insert, which deletes the bands at once if they cost more than the cache
    // holds. Pixmaps share their data, so the copy is cheap.
    const Bands result = *bands;
    cache.insert(key, bands, std::max(1, pixels.width() * pixels.height() * 4 / 1024));
    return result;
}

} // namespace

void drawArtwork(QPainter& painter, const QRectF& rect, const QPixmap& artwork, double radius, const QColor& border)
{
    const Bands rounded = roundedArtwork(artwork, rect.size(), radius, border, scaleOf(painter));
    for (int i = 0; i < rounded.count; ++i)
        painter.drawPixmap(rect.topLeft() + QPointF(0, rounded.bands[i].first), rounded.bands[i].second);
}

void drawModuleImage(QPainter& painter, const QRectF& rect, const QString& name, const QSizeF& size, const QColor& tint)
{
    const QPixmap pixmap = ModuleImages::pixmap(name, size, scaleOf(painter), tint);
    if (pixmap.isNull())
        return;
    // The rectangle gives only the centre; the image keeps the size asked for, even where that is
    // larger than the rectangle.
    painter.drawPixmap(QPointF(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2), pixmap);
}

// Answers the width taken, with the gap after the last badge included, so what follows can start
// right there: two badges of side 12 take 2 * (12 + 3) = 30 points, and no badge takes 0.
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

void drawSpinner(QPainter& painter, const QPointF& centre, const QColor& color, double outerRadius, double angle)
{
    const double inner = outerRadius / 2;
    // A radius of 8 gives spokes from 4 to 8 points out and 2 wide; below a radius of 6 the width
    // stays at 1.5.
    const double width = std::max(1.5, outerRadius / 4);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 8; ++i) {
        QColor spoke = color;
        // The spokes grow from a quarter of the colour's own alpha to all of it: a colour at 0.5
        // runs from 0.125 to 0.5. The caller makes the wheel turn by passing a new angle, in
        // degrees.
        spoke.setAlphaF(static_cast<float>(0.25 + 0.75 * i / 7.0) * color.alphaF());
        painter.setPen(QPen(spoke, width, Qt::SolidLine, Qt::RoundCap));
        // Each spoke starts from the caller's transform; without the restore the moves and turns
        // would add up.
        painter.save();
        painter.translate(centre);
        painter.rotate(angle + i * 45.0);
        painter.drawLine(QPointF(0, -inner), QPointF(0, -outerRadius));
        painter.restore();
    }
    painter.restore();
}

double scaleOf(const QPainter& painter)
{
    const QPaintDevice* device = painter.device();
    // At least 1, and 1 without a device, so callers can divide by it.
    return device ? std::max(1.0, device->devicePixelRatioF()) : 1.0;
}

} // namespace Tolva::CellPainting
