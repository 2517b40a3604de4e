#pragma once

#include <QStyledItemDelegate>

namespace Tolva {

// Paints a sidebar row: headings in small secondary text, destinations on a rounded platter that takes
// the tint when selected and shows a focus ring when the row has keyboard focus.
class SidebarDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int rowHeight = 28;
    static constexpr int headingHeight = 26;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace Tolva
