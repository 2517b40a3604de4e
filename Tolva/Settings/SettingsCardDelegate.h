#pragma once

#include "TolvaCore/Shell/PreferenceTree.h"

#include <QStyledItemDelegate>

#include <functional>
#include <optional>

namespace Tolva {

// Draws a settings list as grouped cards: each section's rows on one card inset 10 points from the
// list's sides, its outer corners rounded, hairlines between rows drawn by the rows, the section's title
// above and its description below. A row's controls (switch, colour swatches, theme variants, choice,
// remove button) are drawn here; a click reports the row and the part hit to `clicked`. GUI thread.
class SettingsCardDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit SettingsCardDelegate(QObject* parent = nullptr);

    // The row's index and the part under the click: a swatch's, variant's index, 0 for a remove button;
    // none for the row itself.
    std::function<void(int row, std::optional<int> part, QPoint globalPosition)> clicked;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    static constexpr int inset = 10;
    static constexpr int cornerRadius = 16;
    static constexpr int baseHeight = 42;
    static constexpr int headerHeight = 40;

    // Where the parts of a row lie within the row's rectangle.
    static QRect cardRect(const QRect& row);
    static QRect swatchRect(const QRect& row, int index, int count);
    static QRect variantRect(const QRect& row, int index, int count);
    static QRect accessoryRect(const QRect& row);
    // The part of the node's row under `point`.
    static std::optional<int> partAt(const PreferenceNode& node, const QRect& row, const QPoint& point);
};

} // namespace Tolva
