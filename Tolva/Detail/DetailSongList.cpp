/*
 * Connects a song list's view, model and row delegate, and turns mouse and key input into signals
 * that carry plain row numbers. The view acts on no song itself; whoever listens to the signals
 * does.
 */
#include "Tolva/Detail/DetailSongList.h"

#include "Tolva/Detail/DetailSongsModel.h"

#include "TolvaUI/Cells/CellRoles.h"
#include "TolvaUI/Cells/LibraryRowDelegate.h"

#include <QKeyEvent>

#include <algorithm>

namespace Tolva {

DetailSongList::DetailSongList(DetailSongsModel* model, LibraryRowDelegate* delegate, QWidget* parent)
    : RowListView(parent), model_(model), delegate_(delegate)
{
    setModel(model_);
    setItemDelegate(delegate_);
    // A view does not own its delegate in Qt, so parenting it here ties its lifetime to the list.
    delegate_->setParent(this);
    setUniformItemSizes(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        QModelIndex index = indexAt(position);
        // A request away from any row, as the menu key can make, falls back to the current row.
        if (!index.isValid())
            index = currentIndex();
        if (index.isValid())
            Q_EMIT rowMenuRequested(index.row(), viewport()->mapToGlobal(position));
    });
    connect(delegate_, &LibraryRowDelegate::actionButtonTapped, this, [this](const QModelIndex& index) {
        if (index.isValid())
            Q_EMIT rowActionTapped(index.row());
    });
}

void DetailSongList::keyPressEvent(QKeyEvent* event)
{
    // Space presses the current row's button while it shows one that takes a press.
    const QModelIndex current = currentIndex();
    // Space with a modifier, or on a row whose button takes no press, keeps its usual meaning in
    // the base class.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && current.isValid()
        && current.data(CellRoles::hasActionButton).toBool() && LibraryRowDelegate::acceptsButtonTap(current)) {
        Q_EMIT rowActionTapped(current.row());
        return;
    }
    RowListView::keyPressEvent(event);
}

std::vector<int> DetailSongList::selectedRowNumbers() const
{
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        rows.push_back(index.row());
    // unique drops only neighbouring duplicates, so the sort has to come first: 4, 1, 4 becomes 1,
    // 4.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

} // namespace Tolva
