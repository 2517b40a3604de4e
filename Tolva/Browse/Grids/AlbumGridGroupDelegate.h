#pragma once

#include "TolvaUI/Grid/GridTileDelegate.h"

#include <QPointer>

class QListView;

namespace Tolva {

// The album grid's tiles and, when it is grouped, its groups' titles: a title row spans the grid's width,
// so the flow of tiles starts a new line after it. GUI thread.
class AlbumGridGroupDelegate : public AlbumGridCellDelegate {
    Q_OBJECT
public:
    static constexpr int titleHeight = 34;

    explicit AlbumGridGroupDelegate(QListView* grid);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    QPointer<QListView> grid_;
};

} // namespace Tolva
