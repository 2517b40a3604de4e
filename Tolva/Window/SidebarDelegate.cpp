/*
 * Sizes, paints and hit-tests the sidebar's rows from the roles of the model. The places of the
 * buttons come from static functions of the row's rectangle, so the play button is painted and hit
 * in the same spot. paint() finishes headings early; for other rows it draws the platter, focus
 * ring, play button and heart first, then the title in the width they leave. A left press or
 * release on the play button stops in editorEvent(), and the release calls `play`.
 */
#include "Tolva/Window/SidebarDelegate.h"

#include "Tolva/Window/SidebarModel.h"

#include "TolvaUI/Theme/Theme.h"

#include "TolvaUI/Cells/ActionButtonPainter.h"

#include "VeskKit/Bar/Symbols.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace Tolva {

namespace {
bool isHeading(const QModelIndex& index)
{
    return index.data(SidebarModel::kindRole).toInt() == static_cast<int>(SidebarItem::Kind::heading);
}
} // namespace

// A row 28 high at the origin has its centre at 13, as QRect rounds 13.5 down. The 1 added makes
// up for that: y = 13 - 9 + 1 = 5, with 5 pixels free above and below.
QRect SidebarDelegate::playButtonRect(const QRect& row)
{
    constexpr int side = 18;
    return {row.left() + 12, row.center().y() - side / 2 + 1, side, side};
}

bool SidebarDelegate::hasPlayButton(const QModelIndex& index)
{
    return index.data(SidebarModel::kindRole).toInt() == static_cast<int>(SidebarItem::Kind::playlist);
}

// In a heading 200 by 26 at the origin, x = 199 - 18 - 10 = 171 and y = 12 - 9 + 3 = 6. That is
// lower than the middle, in keeping with the heading's text, which paint() moves down too.
QRect SidebarDelegate::addButtonRect(const QRect& row)
{
    constexpr int side = 18;
    return {row.right() - side - 10, row.center().y() - side / 2 + 3, side, side};
}

bool SidebarDelegate::hasAddButton(const QModelIndex& index)
{
    return isHeading(index) && index.data(SidebarModel::keyRole).toString() == SidebarModel::newPlaylistKey;
}

bool SidebarDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // The type is tested before the cast below, which is valid only for mouse events. Anything
    // else, a double click included, goes to the base class.
    if (!hasPlayButton(index) || (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease))
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton || !playButtonRect(option.rect).contains(mouse->position().toPoint()))
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    // The button takes its own press: the row is not opened by it.
    if (event->type() == QEvent::MouseButtonRelease && play)
        play(index);
    // Reports the event as handled for press and release alike, even when no `play` is set.
    return true;
}

QSize SidebarDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return {option.rect.width(), isHeading(index) ? headingHeight : rowHeight};
}

void SidebarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const Theme::Color colors = Theme::current().colors;
    const QString title = index.data(Qt::DisplayRole).toString();
    // The view uses one painter for many rows, so both ways out of this method restore it.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QFont font = option.font;
    if (isHeading(index)) {
        // A 13 point font becomes 11.05 points. Only the copy changes; option.font stays as it
        // was.
        font.setPointSizeF(font.pointSizeF() * 0.85);
        font.setWeight(QFont::DemiBold);
        painter->setFont(font);
        painter->setPen(colors.text.tertiary);
        painter->drawText(option.rect.adjusted(14, 6, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, title);
        if (hasAddButton(index))
            VeskKit::symbolIcon(QStringLiteral("plus"), colors.tint(), 13).paint(painter, addButtonRect(option.rect));
        painter->restore();
        return;
    }
    const QRectF platter = QRectF(option.rect).adjusted(6, 1, -6, -1);
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    // Selection is tested before hovering, so a selected row keeps its tint under the pointer.
    if (selected) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(colors.selectionTint());
        painter->drawRoundedRect(platter, 6, 6);
    } else if (option.state.testFlag(QStyle::State_MouseOver)) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(colors.softBackground());
        painter->drawRoundedRect(platter, 6, 6);
    }
    if (option.state.testFlag(QStyle::State_HasFocus)) {
        painter->setPen(QPen(colors.tint(), 2));
        painter->setBrush(Qt::NoBrush);
        // The pen is 2 wide and centred on the path, so moving the path in by 1 keeps the ring
        // within the platter.
        painter->drawRoundedRect(platter.adjusted(1, 1, -1, -1), 6, 6);
    }
    int leading = 10;
    if (hasPlayButton(index)) {
        const QRect button = playButtonRect(option.rect);
        ActionButtonPaint play;
        play.kind = CellActionButton::Kind::play;
        paintActionButton(*painter, QRectF(button), play, Theme::current(), painter->device()->devicePixelRatioF());
        // Measured from the platter, not the row. With the row at 0 the button ends at 29 and the
        // platter starts at 6, so leading = 29 + 6 - 6 = 29 and the title starts at 35.
        leading = button.right() + 6 - static_cast<int>(platter.left());
    }
    // The liked songs' row ends with a heart.
    int trailing = 10;
    if (index.data(SidebarModel::playlistKindRole).toInt() == static_cast<int>(SidebarItem::PlaylistKind::liked)) {
        const QPointF centre(platter.right() - 16, platter.center().y());
        QPainterPath heart;
        // Starts at the bottom tip, curves up the left side to the notch at -2.5, and returns down
        // the right side as its mirror image.
        heart.moveTo(centre + QPointF(0, 4.5));
        heart.cubicTo(centre + QPointF(-7, -0.5), centre + QPointF(-3.5, -6.5), centre + QPointF(0, -2.5));
        heart.cubicTo(centre + QPointF(3.5, -6.5), centre + QPointF(7, -0.5), centre + QPointF(0, 4.5));
        painter->fillPath(heart, colors.text.primary);
        // The heart's centre is 16 from the platter's edge and its outline stays within 7 of that,
        // so 28 leaves the title at least 5 clear.
        trailing = 28;
    }
    painter->setFont(font);
    painter->setPen(colors.text.primary);
    // In a row 200 wide the platter is 188, which leaves a plain title 188 - 10 - 10 = 168.
    // option.fontMetrics fits here because the font is unchanged outside headings.
    const QString elided = option.fontMetrics.elidedText(title, Qt::ElideRight, static_cast<int>(platter.width()) - leading - trailing);
    painter->drawText(platter.adjusted(leading, 0, -trailing, 0), Qt::AlignLeft | Qt::AlignVCenter, elided);
    painter->restore();
}

} // namespace Tolva
