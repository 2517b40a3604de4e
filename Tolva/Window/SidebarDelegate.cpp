#include "Tolva/Window/SidebarDelegate.h"

#include "Tolva/Window/SidebarModel.h"

#include "TolvaUI/Theme/Theme.h"

#include <QPainter>

namespace Tolva {

namespace {
bool isHeading(const QModelIndex& index)
{
    return index.data(SidebarModel::kindRole).toInt() == static_cast<int>(SidebarItem::Kind::heading);
}
} // namespace

QSize SidebarDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return {option.rect.width(), isHeading(index) ? headingHeight : rowHeight};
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
        painter->drawText(option.rect.adjusted(14, 6, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, title);
        painter->restore();
        return;
    }
    const QRectF platter = QRectF(option.rect).adjusted(6, 1, -6, -1);
    const bool selected = option.state.testFlag(QStyle::State_Selected);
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
        painter->drawRoundedRect(platter.adjusted(1, 1, -1, -1), 6, 6);
    }
    painter->setFont(font);
    painter->setPen(colors.text.primary);
    const QString elided = option.fontMetrics.elidedText(title, Qt::ElideRight, static_cast<int>(platter.width()) - 20);
    painter->drawText(platter.adjusted(10, 0, -10, 0), Qt::AlignLeft | Qt::AlignVCenter, elided);
    painter->restore();
}

} // namespace Tolva
