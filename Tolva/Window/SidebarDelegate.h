#pragma once

#include <QStyledItemDelegate>

#include <functional>

namespace Tolva {

// Paints a sidebar row: headings in small secondary text, destinations on a rounded platter that takes
// the tint when selected and shows a focus ring when the row has keyboard focus. A playlist row leads
// with a play button, hit here, that plays the playlist without opening it; the Playlists heading ends
// with an add button.
class SidebarDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int rowHeight = 28;
    static constexpr int headingHeight = 26;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index) override;

    // The play button's place in a row.
    static QRect playButtonRect(const QRect& row);
    static bool hasPlayButton(const QModelIndex& index);
    // The add button at the end of the Playlists heading.
    static QRect addButtonRect(const QRect& row);
    static bool hasAddButton(const QModelIndex& index);

    std::function<void(const QModelIndex& index)> play;
};

} // namespace Tolva
