/*
 * Paints the rows of the car's lists from plain rectangles and row objects, and answers where a
 * strip's covers lie. paintRow() fills the background and hands over to the painter for the row's
 * type. Painting and hit testing share stripCoverRect(), so a tap lands on the cover that was
 * drawn there. Apart from the constant palette nothing is kept between calls.
 */
#include "Tolva/Car/CarRowPainter.h"

#include "Tolva/Car/CarSymbols.h"
#include "Tolva/Car/CarTemplates.h"

#include <QPainter>
#include <QPainterPath>

namespace Tolva::Car::CarRowPainter {
namespace {

// A strip is 136 high: its covers start at 38 and end at 38 + 88 = 126, which leaves 10 below
// them.
constexpr int margin = 16;
constexpr int imageSide = 40;
constexpr int coverSide = 88;
constexpr int coverGap = 10;

// The font stays set on the painter, so each text sets its own before it is measured or drawn.
void setPixelFont(QPainter& painter, int pixels, bool bold)
{
    QFont font = painter.font();
    font.setPixelSize(pixels);
    font.setBold(bold);
    painter.setFont(font);
}

// Scales the image to fill the target without keeping its proportions. A null image paints
// nothing.
void paintImage(QPainter& painter, const QRect& target, const QImage& image)
{
    if (image.isNull())
        return;
    QPainterPath clip;
    clip.addRoundedRect(target, 6, 6);
    // save() and restore() keep the rounded clip from cutting whatever is painted next.
    painter.save();
    painter.setClipPath(clip);
    painter.drawImage(target, image);
    painter.restore();
}

// Works inwards from both sides: the image moves left, each sign at the end of the row moves
// right, and the text gets what remains. In a row 800 wide starting at 0, right begins at 799 - 16
// = 783 and, with arrow, symbol and playing bars all present, ends at 763, 733 and then 705.
void paintListItem(QPainter& painter, const QRect& rect, const CarListItem& item)
{
    const Palette& colors = palette();
    // The text starts at 16 without an image and at 16 + 40 + 12 = 68 with one.
    int left = rect.left() + margin;
    const bool hasImage = !item.image().isNull();
    if (hasImage) {
        paintImage(painter, QRect(left, rect.center().y() - imageSide / 2, imageSide, imageSide), item.image());
        left += imageSide + 12;
    }
    int right = rect.right() - margin;
    if (item.accessory() == CarAccessory::disclosureIndicator) {
        painter.setPen(QPen(colors.detail, 2));
        const QPoint tip(right - 2, rect.center().y());
        painter.drawLine(tip + QPoint(-6, -7), tip);
        painter.drawLine(tip + QPoint(-6, 7), tip);
        right -= 20;
    }
    if (!item.accessoryImage().isEmpty()) {
        painter.drawImage(QRect(right - 22, rect.center().y() - 11, 22, 22),
                          CarSymbols::image(item.accessoryImage(), 44, colors.text));
        right -= 30;
    }
    if (item.isPlaying()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.accent);
        for (int bar = 0; bar < 3; ++bar) {
            const int barHeight = 8 + 5 * ((bar + 1) % 3);
            painter.drawRect(QRect(right - 18 + bar * 6, rect.center().y() + 8 - barHeight, 4, barHeight));
        }
        right -= 28;
    }
    const QColor textColor = item.isEnabled() ? colors.text : colors.detail;
    const QRect textRect(left, rect.top(), right - left, rect.height());
    const QString title = item.text().value_or(QString());
    // An absent and an empty detail text are treated alike: the title then has the full height and
    // is centred.
    if (item.detailText() && !item.detailText()->isEmpty()) {
        setPixelFont(painter, 18, false);
        painter.setPen(textColor);
        // In a row 56 high the title sits on the middle at 28 and the detail starts at 30. The
        // font must be set before elidedText(), which measures with the painter's current font.
        painter.drawText(textRect.adjusted(0, 8, 0, -rect.height() / 2), Qt::AlignLeft | Qt::AlignBottom,
                         painter.fontMetrics().elidedText(title, Qt::ElideRight, textRect.width()));
        setPixelFont(painter, 14, false);
        painter.setPen(colors.detail);
        painter.drawText(textRect.adjusted(0, rect.height() / 2 + 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                         painter.fontMetrics().elidedText(*item.detailText(), Qt::ElideRight, textRect.width()));
    } else {
        setPixelFont(painter, 18, false);
        painter.setPen(textColor);
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(title, Qt::ElideRight, textRect.width()));
    }
}

void paintStrip(QPainter& painter, const QRect& rect, const CarImageRowItem& strip)
{
    const Palette& colors = palette();
    setPixelFont(painter, 17, true);
    painter.setPen(strip.isEnabled() ? colors.text : colors.detail);
    painter.drawText(QRect(rect.left() + margin, rect.top() + 6, rect.width() - 2 * margin, 26),
                     Qt::AlignLeft | Qt::AlignVCenter, strip.title());
    if (strip.hasHandler()) {
        painter.setPen(QPen(colors.detail, 2));
        const QPoint tip(rect.right() - margin, rect.top() + 19);
        painter.drawLine(tip + QPoint(-5, -6), tip);
        painter.drawLine(tip + QPoint(-5, 6), tip);
    }
    // A null image leaves its place empty, and the covers after it do not move up.
    for (int index = 0; index < int(strip.images().size()); ++index)
        paintImage(painter, stripCoverRect(rect, index), strip.images()[std::size_t(index)]);
}

} // namespace

// One shared instance, made on first use, so the reference stays good for callers to hold.
const Palette& palette()
{
    static const Palette colors;
    return colors;
}

// A row that is not a strip, null included, has the plain row height.
int height(const CarRow* row) { return qobject_cast<const CarImageRowItem*>(row) ? stripHeight : rowHeight; }

// Covers are 88 + 10 = 98 apart: in a strip starting at 0 they begin at x 16, 114 and 212. The
// index is not checked against the number of images.
QRect stripCoverRect(const QRect& rect, int index)
{
    return QRect(rect.left() + margin + index * (coverSide + coverGap), rect.top() + 38, coverSide, coverSide);
}

// The upper 36 pixels count as the title over the whole width. Below that, gaps belong to no
// cover: x 110 lies between the first cover, which ends at 103, and the second, which starts at
// 114, and gives -2.
int stripHit(const QRect& rect, const CarImageRowItem& strip, QPoint point)
{
    if (point.y() < rect.top() + 36)
        return -1;
    for (int index = 0; index < int(strip.images().size()); ++index)
        if (stripCoverRect(rect, index).contains(point))
            return index;
    return -2;
}

void paintHeader(QPainter& painter, const QRect& rect, const QString& header)
{
    setPixelFont(painter, 14, true);
    painter.setPen(palette().detail);
    painter.drawText(rect.adjusted(margin, 0, -margin, 0), Qt::AlignLeft | Qt::AlignBottom, header.toUpper());
}

// The fill comes first because it would cover the separator and the content. A row of neither type
// gets background and separator only.
void paintRow(QPainter& painter, const QRect& rect, const CarRow* row, bool focused)
{
    const Palette& colors = palette();
    painter.fillRect(rect, focused ? colors.focus : colors.row);
    painter.fillRect(QRect(rect.left() + margin, rect.bottom(), rect.width() - margin, 1), colors.separator);
    if (auto* item = qobject_cast<const CarListItem*>(row))
        paintListItem(painter, rect, *item);
    else if (auto* strip = qobject_cast<const CarImageRowItem*>(row))
        paintStrip(painter, rect, *strip);
}

} // namespace Tolva::Car::CarRowPainter
