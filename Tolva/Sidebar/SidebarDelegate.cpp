/*
 * Draws the sidebar's rows and headings and takes the clicks on a playlist's play button. The
 * model's roles decide a row's height in sizeHint, its parts in paint and whether editorEvent
 * looks for the button. Painting and clicking share the play button's rectangle and the test for
 * having one, so the two change together. A click on a heading's button is not handled in
 * editorEvent, which passes it to the base class.
 */
#include "Tolva/Sidebar/SidebarDelegate.h"

#include "Tolva/Common/SidebarSymbols.h"
#include "Tolva/Sidebar/SidebarModel.h"

#include "TolvaUI/Cells/ActionButtonPainter.h"

#include "VeskKit/Bar/Symbols.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace Tolva {

namespace {
bool isHeading(const QModelIndex& index)
{
    return index.data(SidebarModel::kindRole).toInt() == static_cast<int>(SidebarItem::Kind::heading);
}
} // namespace

QRect SidebarDelegate::playButtonRect(const QRect& row)
{
    // QRect::center rounds down, so on a row of even height the 1 puts it right: in a row 30 high
    // from 0 the centre is 14, the button's top 14 - 9 + 1 = 6, and 6 pixels stay free above and
    // below.
    constexpr int side = 18;
    return {row.left() + 12, row.center().y() - side / 2 + 1, side, side};
}

bool SidebarDelegate::hasPlayButton(const QModelIndex& index)
{
    return index.data(SidebarModel::kindRole).toInt() == static_cast<int>(SidebarItem::Kind::playlist);
}

QRect SidebarDelegate::addButtonRect(const QRect& row)
{
    // The 3 follows the title, whose rectangle starts 6 pixels below the row's top and so has its
    // middle 3 pixels lower.
    constexpr int side = 18;
    // On the title's line, also when a note makes the heading taller.
    return {row.right() - side - 10, row.top() + (headingHeight - 1) / 2 - side / 2 + 3, side, side};
}

bool SidebarDelegate::hasAddButton(const QModelIndex& index)
{
    if (!isHeading(index))
        return false;
    const QString key = index.data(SidebarModel::keyRole).toString();
    return key == SidebarModel::newPlaylistKey || key == SidebarModel::nearbySwitchKey;
}

bool SidebarDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (!hasPlayButton(index) || (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease))
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton || !playButtonRect(option.rect).contains(mouse->position().toPoint()))
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    // The button takes its own press: the row is not opened by it.
    if (event->type() == QEvent::MouseButtonRelease && play)
        play(index);
    // The press is consumed without playing, so one click plays once, on release.
    return true;
}

QSize SidebarDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (isHeading(index))
        return {option.rect.width(), index.data(SidebarModel::subtitleRole).toString().isEmpty() ? headingHeight : notedHeadingHeight};
    // The subtitle is trimmed as in paint, so that a blank one gets neither the taller row nor a
    // line of its own.
    return {option.rect.width(), index.data(SidebarModel::subtitleRole).toString().trimmed().isEmpty() ? rowHeight : subtitledRowHeight};
}

SidebarDelegate::Look SidebarDelegate::lookFor(QStyle::State state, const Theme::Color& colors)
{
    const bool focused = state.testFlag(QStyle::State_HasFocus);
    // Focus or selection wins over the pointer resting on the row, and only focus adds the ring.
    // An alpha of 51 is a fifth of 255.
    const bool emphasised = focused || state.testFlag(QStyle::State_Selected);
    Look look;
    if (emphasised)
        look.platter = QColor(0, 0, 0, 51);
    else if (state.testFlag(QStyle::State_MouseOver))
        look.platter = QColor(255, 255, 255, 51);
    else
        look.platter = Qt::transparent;
    look.ringWidth = focused ? 2 : 0;
    look.subtitle = emphasised ? colors.text.primary : colors.text.secondary;
    return look;
}

SidebarDelegate::HeadingLayout SidebarDelegate::headingLayout(const QRect& row, const QFont& font, const QString& note)
{
    HeadingLayout layout;
    layout.title = row.adjusted(14, 6, -8, 0);
    if (note.isEmpty())
        return layout;
    // The note has a line of its own under the title: beside it, a sidebar's usual width leaves it no room.
    layout.title.setHeight(headingHeight - 6);
    // The title now ends where it does in a heading without a note, and the note takes the rest of
    // the height. It stops at row.right() - 36 and the button starts at row.right() - 28: in a row
    // 200 wide from 0 that is 163 and 171, with 7 pixels between.
    const QRect noteArea(layout.title.left(), layout.title.bottom() + 1, row.right() - 36 - layout.title.left() + 1,
                         row.bottom() - layout.title.bottom());
    const QString elided = QFontMetrics(font).elidedText(note, Qt::ElideRight, noteArea.width());
    // Where not even the ellipsis fits, the note's rectangle stays empty and paint draws none.
    if (elided.isEmpty())
        return layout;
    layout.noteText = elided;
    layout.note = noteArea;
    return layout;
}

void SidebarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const Theme::Color colors = Theme::current().colors;
    const QString title = index.data(Qt::DisplayRole).toString();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QFont font = option.font;
    if (isHeading(index)) {
        font.setPointSizeF(font.pointSizeF() * 0.85);
        font.setWeight(QFont::DemiBold);
        painter->setFont(font);
        painter->setPen(colors.text.tertiary);
        // Measured with the scaled font set above, the one the note is drawn in, or the text would
        // be cut at the wrong place.
        const HeadingLayout layout = headingLayout(option.rect, font, index.data(SidebarModel::subtitleRole).toString());
        painter->drawText(layout.title, Qt::AlignLeft | Qt::AlignVCenter, title);
        // A heading's note (nearby sharing is off) ends it, before its button.
        if (!layout.note.isEmpty())
            painter->drawText(layout.note, Qt::AlignLeft | Qt::AlignTop, layout.noteText);
        // The switch's state is read from its note: an empty one means on.
        if (hasAddButton(index)) {
            // Nearby sharing's switch: a plus turns it on, a check shows it on (and turns it off).
            const bool on = index.data(SidebarModel::keyRole).toString() == SidebarModel::nearbySwitchKey
                            && index.data(SidebarModel::subtitleRole).toString().isEmpty();
            VeskKit::symbolIcon(on ? QStringLiteral("checkmark") : QStringLiteral("plus"), colors.tint(), 13).paint(painter, addButtonRect(option.rect));
        }
        painter->restore();
        return;
    }
    const QRectF platter = QRectF(option.rect).adjusted(6, 1, -6, -1);
    const Look look = lookFor(option.state, colors);
    if (look.platter.alpha() > 0) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(look.platter);
        painter->drawRoundedRect(platter, 8, 8);
    }
    if (look.ringWidth > 0) {
        // The pen straddles its path, so the path moves in by half the ring: at 2 pixels that is
        // 1, with the radius down from 8 to 7, and the outer edge falls on the platter's.
        const double inset = look.ringWidth / 2.0;
        painter->setPen(QPen(colors.tint(), look.ringWidth));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(platter.adjusted(inset, inset, -inset, -inset), 8 - inset, 8 - inset);
    }
    const QRect mark = playButtonRect(option.rect);
    if (hasPlayButton(index)) {
        ActionButtonPaint play;
        play.kind = CellActionButton::Kind::play;
        paintActionButton(*painter, QRectF(mark), play, Theme::current(), painter->device()->devicePixelRatioF());
    } else {
        SidebarSymbols::paint(*painter, index.data(SidebarModel::symbolRole).toString(), QRectF(mark).adjusted(1, 1, -1, -1),
                              colors.text.tertiary);
    }
    // Turns a position in the row into an inset of the platter: the mark ends 29 pixels from the
    // row's left, 8 more make 37, and less the platter's 6 that is 31.
    const int leading = mark.right() + 8 - static_cast<int>(platter.left());
    // The liked songs' row ends with a heart.
    int trailing = 10;
    if (index.data(SidebarModel::playlistKindRole).toInt() == static_cast<int>(SidebarItem::PlaylistKind::liked)) {
        // The curves stay within 7 pixels of this centre to either side, so the heart lies 9 to 23
        // pixels from the platter's right edge; the 28 set below keeps the text clear of it.
        const QPointF centre(platter.right() - 16, platter.center().y());
        QPainterPath heart;
        heart.moveTo(centre + QPointF(0, 4.5));
        heart.cubicTo(centre + QPointF(-7, -0.5), centre + QPointF(-3.5, -6.5), centre + QPointF(0, -2.5));
        heart.cubicTo(centre + QPointF(3.5, -6.5), centre + QPointF(7, -0.5), centre + QPointF(0, 4.5));
        painter->fillPath(heart, colors.text.primary);
        trailing = 28;
    }
    const QRectF text = platter.adjusted(leading, 0, -trailing, 0);
    const int width = static_cast<int>(text.width());
    const QString subtitle = index.data(SidebarModel::subtitleRole).toString();
    painter->setFont(font);
    painter->setPen(colors.text.primary);
    if (subtitle.trimmed().isEmpty()) {
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, option.fontMetrics.elidedText(title, Qt::ElideRight, width));
    } else {
        // The title sits at the bottom of the upper half and the subtitle at the top of the lower,
        // so the pair meets at the middle whatever the row's height.
        const QRectF upper = text.adjusted(0, 3, 0, -text.height() / 2);
        painter->drawText(upper, Qt::AlignLeft | Qt::AlignBottom, option.fontMetrics.elidedText(title, Qt::ElideRight, width));
        QFont small = font;
        // A title of 13 points gets a subtitle of 11.
        small.setPointSizeF(font.pointSizeF() * 11.0 / 13.0);
        painter->setFont(small);
        painter->setPen(look.subtitle);
        painter->drawText(text.adjusted(0, text.height() / 2, 0, -3), Qt::AlignLeft | Qt::AlignTop,
                          QFontMetrics(small).elidedText(subtitle, Qt::ElideRight, width));
    }
    painter->restore();
}

} // namespace Tolva
