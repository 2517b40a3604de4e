/*
 * Draws the module's small symbols and placeholders in code instead of loading them from files. A
 * table built on first use maps each name to a natural size, a template flag and a drawing
 * function. image() looks a name up and runs its function on a transparent canvas; pixmap() calls
 * image(), tints templates and caches the result. The drawing functions place their shapes as
 * fractions of the rectangle they are given, so one function serves several sizes.
 */
#include "TolvaUI/Resources/ModuleImages.h"

#include "VeskKitCore/Graphics/ImageHelpers.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSet>

#include <cmath>
#include <functional>
#include <numbers>

namespace Tolva::ModuleImages {

namespace {

using Drawer = std::function<void(QPainter&, const QRectF&)>;

struct Entry {
    QSizeF size;
    // Templates are drawn in black and only their shape matters, since pixmap() can recolour them.
    // Other images keep the colours they are drawn in.
    bool isTemplate = true;
    // Gets a rectangle that starts at the origin and has the requested size, which need not be the
    // natural one.
    Drawer draw;
};

// Black like the filled shapes, so a template has one colour before tinting. The round cap also
// makes a single point come out as a round dot, which drawInfo() relies on.
QPen strokePen(double width)
{
    QPen pen(Qt::black, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// The pen follows the triangle's edge to round its corners and adds half its width outside them.
// At 12 × 12 the triangle runs from x 2.64 to 10.8 with a pen of 0.96.
void drawPlay(QPainter& p, const QRectF& r)
{
    QPainterPath path;
    const double w = r.width();
    const double h = r.height();
    path.moveTo(r.left() + w * 0.22, r.top() + h * 0.1);
    path.lineTo(r.left() + w * 0.9, r.top() + h * 0.5);
    path.lineTo(r.left() + w * 0.22, r.top() + h * 0.9);
    path.closeSubpath();
    p.setPen(strokePen(w * 0.08));
    p.setBrush(Qt::black);
    p.drawPath(path);
}

// Sets a pen but no brush: the open head stays a line only on a painter without a brush, as
// image() provides.
void drawArrowDown(QPainter& p, const QRectF& r)
{
    p.setPen(strokePen(r.width() * 0.14));
    const double cx = r.center().x();
    p.drawLine(QPointF(cx, r.top() + r.height() * 0.1), QPointF(cx, r.bottom() - r.height() * 0.1));
    QPainterPath head;
    head.moveTo(r.left() + r.width() * 0.2, r.center().y() + r.height() * 0.05);
    head.lineTo(cx, r.bottom() - r.height() * 0.1);
    head.lineTo(r.right() - r.width() * 0.2, r.center().y() + r.height() * 0.05);
    p.drawPath(head);
}

void drawCheckmark(QPainter& p, const QRectF& r)
{
    p.setPen(strokePen(r.width() * 0.14));
    QPainterPath path;
    path.moveTo(r.left() + r.width() * 0.12, r.top() + r.height() * 0.55);
    path.lineTo(r.left() + r.width() * 0.4, r.top() + r.height() * 0.82);
    path.lineTo(r.right() - r.width() * 0.1, r.top() + r.height() * 0.18);
    p.drawPath(path);
}

void drawChevron(QPainter& p, const QRectF& r)
{
    p.setPen(strokePen(r.width() * 0.16));
    QPainterPath path;
    path.moveTo(r.left() + r.width() * 0.32, r.top() + r.height() * 0.15);
    path.lineTo(r.right() - r.width() * 0.3, r.center().y());
    path.lineTo(r.left() + r.width() * 0.32, r.bottom() - r.height() * 0.15);
    p.drawPath(path);
}

// The weight is the pen's share of the width, so 0.16 at a width of 12 gives a stroke of 1.92. The
// arms stop at 15 % from the edges, which leaves room for the round caps.
void drawPlus(QPainter& p, const QRectF& r, double weight)
{
    p.setPen(strokePen(r.width() * weight));
    p.drawLine(QPointF(r.center().x(), r.top() + r.height() * 0.15), QPointF(r.center().x(), r.bottom() - r.height() * 0.15));
    p.drawLine(QPointF(r.left() + r.width() * 0.15, r.center().y()), QPointF(r.right() - r.width() * 0.15, r.center().y()));
}

void drawAddFull(QPainter& p, const QRectF& r)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(r.adjusted(1, 1, -1, -1));
    // In Clear mode drawing erases, so the plus becomes a hole through which the background shows
    // whatever the tint. The mode is left on, so nothing more can be drawn with this painter until
    // it is set back.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    drawPlus(p, r.adjusted(r.width() * 0.2, r.height() * 0.2, -r.width() * 0.2, -r.height() * 0.2), 0.14);
}

// Two level lines, 30 % from the top and the bottom, crossed by one diagonal that falls from left
// to right.
void drawSkip(QPainter& p, const QRectF& r)
{
    // Crossed arrows: excluded from shuffle.
    p.setPen(strokePen(r.width() * 0.12));
    p.drawLine(QPointF(r.left() + r.width() * 0.12, r.top() + r.height() * 0.3), QPointF(r.right() - r.width() * 0.15, r.top() + r.height() * 0.3));
    p.drawLine(QPointF(r.left() + r.width() * 0.12, r.bottom() - r.height() * 0.3), QPointF(r.right() - r.width() * 0.15, r.bottom() - r.height() * 0.3));
    p.drawLine(QPointF(r.left() + r.width() * 0.15, r.top() + r.height() * 0.08), QPointF(r.right() - r.width() * 0.15, r.bottom() - r.height() * 0.08));
}

// Two curves that mirror each other, from the tip at the bottom to the notch a quarter of the way
// down and back. Their control points lie partly outside the rectangle, but the curves themselves
// stay inside it.
void drawHeart(QPainter& p, const QRectF& r)
{
    QPainterPath path;
    const double w = r.width();
    const double h = r.height();
    path.moveTo(r.left() + w * 0.5, r.top() + h * 0.92);
    path.cubicTo(r.left() - w * 0.1, r.top() + h * 0.5, r.left() + w * 0.15, r.top() - h * 0.1, r.left() + w * 0.5, r.top() + h * 0.25);
    path.cubicTo(r.right() - w * 0.15, r.top() - h * 0.1, r.right() + w * 0.1, r.top() + h * 0.5, r.left() + w * 0.5, r.top() + h * 0.92);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPath(path);
}

void drawCheckCircle(QPainter& p, const QRectF& r)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(r.adjusted(1, 1, -1, -1));
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    // Inset by a quarter on each side, so at 24 × 24 the mark gets the middle 12 × 12.
    drawCheckmark(p, r.adjusted(r.width() * 0.25, r.height() * 0.25, -r.width() * 0.25, -r.height() * 0.25));
}

void drawClose(QPainter& p, const QRectF& r)
{
    p.setPen(strokePen(r.width() * 0.12));
    const QRectF i = r.adjusted(r.width() * 0.22, r.height() * 0.22, -r.width() * 0.22, -r.height() * 0.22);
    p.drawLine(i.topLeft(), i.bottomRight());
    p.drawLine(i.topRight(), i.bottomLeft());
}

void drawInfo(QPainter& p, const QRectF& r)
{
    p.setPen(strokePen(r.width() * 0.08));
    p.setBrush(Qt::NoBrush);
    // The inset of 0.06 is more than half the pen's 0.08, so the ring is not cut off at the edge.
    p.drawEllipse(r.adjusted(r.width() * 0.06, r.height() * 0.06, -r.width() * 0.06, -r.height() * 0.06));
    p.setPen(strokePen(r.width() * 0.1));
    p.drawLine(QPointF(r.center().x(), r.top() + r.height() * 0.45), QPointF(r.center().x(), r.bottom() - r.height() * 0.25));
    // Drawn as a dot as wide as the pen, 2 at a width of 20.
    p.drawPoint(QPointF(r.center().x(), r.top() + r.height() * 0.3));
}

// Also used as a part of other images, so it sets its own pen and brush and does not rely on what
// the caller left behind. The stem stands at 0.46 of the width, just inside the head's right edge
// at 0.48, so the two join.
void drawNote(QPainter& p, const QRectF& r)
{
    // A quaver: the song placeholder.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    const double w = r.width();
    const double h = r.height();
    p.drawEllipse(QRectF(r.left() + w * 0.22, r.top() + h * 0.62, w * 0.26, h * 0.2));
    p.setPen(strokePen(w * 0.07));
    p.drawLine(QPointF(r.left() + w * 0.46, r.top() + h * 0.72), QPointF(r.left() + w * 0.46, r.top() + h * 0.2));
    p.drawLine(QPointF(r.left() + w * 0.46, r.top() + h * 0.2), QPointF(r.left() + w * 0.72, r.top() + h * 0.32));
}

void drawAddMusic(QPainter& p, const QRectF& r)
{
    // A quaver with a plus badge cut out of it at the lower right.
    const double w = r.width();
    const double h = r.height();
    // Drawn first and moved a little to the left, because the steps below cut the badge's place
    // out of it.
    drawNote(p, QRectF(r.left() - w * 0.05, r.top(), w * 0.95, h * 0.95));
    const double side = w * 0.44;
    const QRectF badge(r.right() - side, r.bottom() - side, side, side);
    p.setPen(Qt::NoPen);
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    // Erases a little more than the badge covers, which leaves a clear ring between it and the
    // note. At a width of 64 the badge is 28.16 wide, and the ring is 3.2 plus the disc's inset of
    // 1.
    p.drawEllipse(badge.adjusted(-w * 0.05, -h * 0.05, w * 0.05, h * 0.05));
    // Back to normal drawing for the disc; in Clear mode it would only widen the hole.
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setBrush(Qt::black);
    p.drawEllipse(badge.adjusted(1, 1, -1, -1));
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    drawPlus(p, badge.adjusted(side * 0.2, side * 0.2, -side * 0.2, -side * 0.2), 0.16);
}

void drawPerson(QPainter& p, const QRectF& r)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    const double w = r.width();
    const double h = r.height();
    p.drawEllipse(QRectF(r.left() + w * 0.36, r.top() + h * 0.2, w * 0.28, h * 0.28));
    QPainterPath body;
    body.moveTo(r.left() + w * 0.2, r.top() + h * 0.82);
    // The curve rises to about 0.62 of the height, a quarter of 0.82 plus three quarters of 0.55.
    // The head ends at 0.48, so a gap stays between the two.
    body.cubicTo(r.left() + w * 0.22, r.top() + h * 0.55, r.right() - w * 0.22, r.top() + h * 0.55, r.right() - w * 0.2, r.top() + h * 0.82);
    body.closeSubpath();
    p.drawPath(body);
}

void drawFolder(QPainter& p, const QRectF& r)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    const double w = r.width();
    const double h = r.height();
    QPainterPath path;
    path.addRoundedRect(QRectF(r.left() + w * 0.08, r.top() + h * 0.28, w * 0.84, h * 0.56), w * 0.06, w * 0.06);
    path.addRoundedRect(QRectF(r.left() + w * 0.08, r.top() + h * 0.2, w * 0.36, h * 0.16), w * 0.05, w * 0.05);
    // The tab and the body overlap between 0.28 and 0.36 of the height. Joined into one outline
    // the overlap is filled; the path's default odd-even rule would leave it as a hole.
    p.drawPath(path.simplified());
}

// The one entry in the table that is not a template: it brings its own light gradient and lays a
// faint note over it. The note takes half the shorter side, so at 100 × 100 it fills the square
// from 25 to 75.
void drawArtworkPlaceholder(QPainter& p, const QRectF& r)
{
    QLinearGradient gradient(r.topLeft(), r.bottomRight());
    gradient.setColorAt(0.0, QColor(232, 232, 237));
    gradient.setColorAt(1.0, QColor(208, 208, 216));
    p.fillRect(r, gradient);
    // Keeps the lower opacity from reaching anything drawn after the note.
    p.save();
    p.setOpacity(0.28);
    const double side = std::min(r.width(), r.height()) * 0.5;
    drawNote(p, QRectF(r.center().x() - side / 2, r.center().y() - side / 2, side, side));
    p.restore();
}

void drawNothing(QPainter& p, const QRectF& r)
{
    p.setPen(strokePen(r.width() * 0.05));
    p.setBrush(Qt::NoBrush);
    const QRectF i = r.adjusted(r.width() * 0.15, r.height() * 0.15, -r.width() * 0.15, -r.height() * 0.15);
    p.drawRoundedRect(i, r.width() * 0.1, r.width() * 0.1);
    drawNote(p, i.adjusted(i.width() * 0.2, i.height() * 0.2, -i.width() * 0.2, -i.height() * 0.2));
}

// Four bars whose heights follow phase-shifted waves; frame i of 28.
void drawNowPlaying(QPainter& p, const QRectF& r, int frame)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // One full turn over the 28 frames. The speeds are whole numbers, so each bar ends a whole
    // number of waves later and frame 27 leads back into frame 0 without a jump.
    const double phase = 2.0 * std::numbers::pi * frame / 28.0;
    const double barWidth = r.width() / 7.0;
    static constexpr double offsets[] = {0.0, 2.1, 4.3, 1.2};
    static constexpr double speeds[] = {1.0, 2.0, 1.0, 3.0};
    for (int bar = 0; bar < 4; ++bar) {
        // Lies between 0.25 and 1, so a bar never vanishes. The first bar in frame 0 has a sine of
        // 0 and a level of 0.625, which is 10 at a height of 16.
        const double level = 0.25 + 0.75 * (0.5 + 0.5 * std::sin(phase * speeds[bar] + offsets[bar]));
        const double height = r.height() * level;
        // Bars stand on the bottom edge and grow upwards. In units of one bar width the last
        // begins at 5.6 and ends at 6.6, inside the 7 available.
        const QRectF rect(r.left() + barWidth * (0.5 + bar * 1.7), r.bottom() - height, barWidth, height);
        p.drawRoundedRect(rect, barWidth * 0.35, barWidth * 0.35);
    }
}

// Filled once, on the first call, and only read afterwards, so references and iterators into it
// stay valid. A new image needs just an entry here; names(), the lookups and the drawing all go
// through this table.
const QHash<QString, Entry>& table()
{
    static const QHash<QString, Entry> entries = [] {
        QHash<QString, Entry> t;
        t.insert(QStringLiteral("play.fill"), {{12, 12}, true, drawPlay});
        t.insert(QStringLiteral("arrow.down"), {{12, 12}, true, drawArrowDown});
        t.insert(QStringLiteral("checkmark"), {{12, 12}, true, drawCheckmark});
        t.insert(QStringLiteral("chevron.forward"), {{13, 13}, true, drawChevron});
        t.insert(QStringLiteral("folder.fill"), {{24, 24}, true, drawFolder});
        t.insert(QStringLiteral("xmark"), {{16, 16}, true, drawClose});
        t.insert(QStringLiteral("info.circle"), {{20, 20}, true, drawInfo});
        t.insert(QStringLiteral("button-add-12"), {{12, 12}, true, [](QPainter& p, const QRectF& r) { drawPlus(p, r, 0.16); }});
        t.insert(QStringLiteral("button-add-full"), {{24, 24}, true, drawAddFull});
        t.insert(QStringLiteral("icon-skip-12"), {{12, 12}, true, drawSkip});
        t.insert(QStringLiteral("button-like-selected"), {{12, 12}, true, drawHeart});
        t.insert(QStringLiteral("icon-checkmark-24"), {{24, 24}, true, drawCheckCircle});
        t.insert(QStringLiteral("placeholder-artwork"), {{100, 100}, false, drawArtworkPlaceholder});
        t.insert(QStringLiteral("placeholder-song"), {{40, 40}, true, drawNote});
        t.insert(QStringLiteral("placeholder-artist"), {{55, 55}, true, drawPerson});
        t.insert(QStringLiteral("placeholder-artist-small"), {{32, 32}, true, drawPerson});
        t.insert(QStringLiteral("placeholder-nothing"), {{64, 64}, true, drawNothing});
        t.insert(QStringLiteral("xl-button-addmusic"), {{64, 64}, true, drawAddMusic});
        // Adds np00 to np27. The two digits keep the frames in order when names are sorted, and
        // each function holds its own copy of the frame number because it is called long after the
        // loop.
        for (int frame = 0; frame < 28; ++frame)
            t.insert(QStringLiteral("np%1").arg(frame, 2, 10, QLatin1Char('0')),
                     {{16, 16}, true, [frame](QPainter& p, const QRectF& r) { drawNowPlaying(p, r, frame); }});
        return t;
    }();
    return entries;
}

// Warns once per name, since a row that asks for an unknown image does so again on every paint.
void logMissing(const QString& name)
{
    static QSet<QString> reported;
    if (reported.contains(name))
        return;
    reported.insert(name);
    qCWarning(Log::ui).noquote() << QStringLiteral("no image named %1").arg(name);
}

} // namespace

QStringList names()
{
    QStringList list = table().keys();
    // A hash has no fixed order; sorting gives callers the same sequence on every run.
    list.sort();
    return list;
}

// False for an unknown name as well.
bool isTemplate(const QString& name)
{
    const auto it = table().constFind(name);
    return it != table().constEnd() && it->isTemplate;
}

QSizeF naturalSize(const QString& name)
{
    const auto it = table().constFind(name);
    // An unknown name gives an invalid size, which image() would treat as empty.
    return it == table().constEnd() ? QSizeF() : it->size;
}

// Returns a null image for an unknown name or an empty size, and logs only the first.
QImage image(const QString& name, const QSizeF& size, double scale)
{
    const auto it = table().constFind(name);
    // Checked before the size, so that a misspelt name passed to the overload without a size is
    // still logged, although its natural size is empty.
    if (it == table().constEnd()) {
        logMissing(name);
        return {};
    }
    if (size.isEmpty())
        return {};
    QImage canvas = VeskKitCore::transparentCanvas(size, scale);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    it->draw(painter, QRectF(QPointF(0, 0), size));
    return canvas;
}

QImage image(const QString& name, double scale)
{
    return image(name, naturalSize(name), scale);
}

namespace {
// Keyed without formatting text: rows ask for their symbols on every paint.
struct ImageKey {
    QString name;
    double width;
    double height;
    double scale;
    quint64 tint;
    // Compares all the fields, a newly added one included; qHash() lists its fields by hand and
    // has to be kept in step.
    bool operator==(const ImageKey&) const = default;
    friend size_t qHash(const ImageKey& key, size_t seed = 0)
    {
        return qHashMulti(seed, key.name, key.width, key.height, key.scale, key.tint);
    }
};
} // namespace

// Looks in the cache first and otherwise draws, tints and stores the picture. The cache has no
// lock and QPixmap belongs to the GUI thread, so calls must come from there.
QPixmap pixmap(const QString& name, const QSizeF& size, double scale, const QColor& tint)
{
    static QHash<ImageKey, QPixmap> cache;
    const ImageKey key{name, size.width(), size.height(), scale, tint.isValid() ? quint64(tint.rgba64()) + 1 : 0};
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    QImage drawn = image(name, size, scale);
    // Failures are not cached, so an unknown name comes through image() again each time.
    if (drawn.isNull())
        return {};
    // An image that is not a template ignores the tint, yet the tint is part of its key.
    if (tint.isValid() && isTemplate(name))
        drawn = VeskKitCore::tinted(drawn, tint);
    QPixmap result = QPixmap::fromImage(drawn);
    result.setDevicePixelRatio(scale);
    // Empties the whole cache once it has passed 512 entries, so it holds at most 513. Pixmaps
    // handed out earlier share their data by reference count and stay valid.
    if (cache.size() > 512)
        cache.clear();
    cache.insert(key, result);
    return result;
}

} // namespace Tolva::ModuleImages
