#pragma once

#include "TolvaUI/Theme/Theme.h"

#include <QStyledItemDelegate>

#include <functional>

namespace Tolva {

// Paints a sidebar row: headings in small secondary text, destinations on a rounded platter, darkened
// while the row is selected or has the keyboard, lightened under the pointer, with a 2-point ring in the
// tint while it has the keyboard. A row leads with its mark; a playlist row with a play button instead,
// hit here, that plays the playlist without opening it, and its count of songs under its title. The
// Playlists heading ends with an add button.
class SidebarDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int rowHeight = 28;
    static constexpr int subtitledRowHeight = 40;
    static constexpr int headingHeight = 26;
    static constexpr int notedHeadingHeight = 42;

    // How a row's platter and subtitle look in a state of the view.
    struct Look {
        QColor platter;     // transparent: none
        int ringWidth = 0;  // the keyboard focus ring, in the tint
        QColor subtitle;
    };
    static Look lookFor(QStyle::State state, const Theme::Color& colors);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index) override;

    // The play button's place in a row.
    static QRect playButtonRect(const QRect& row);
    static bool hasPlayButton(const QModelIndex& index);
    // The add button at the end of the Playlists heading.
    static QRect addButtonRect(const QRect& row);
    static bool hasAddButton(const QModelIndex& index);

    // Where a heading's title and its note go: the note on a line under the title, elided to end before
    // the add button, so the two never overlap.
    struct HeadingLayout {
        QRect title;
        QRect note;       // empty: no note drawn
        QString noteText; // elided to fit
    };
    static HeadingLayout headingLayout(const QRect& row, const QFont& font, const QString& note);

    std::function<void(const QModelIndex& index)> play;
};

} // namespace Tolva
