#include "Tolva/Detail/DetailSongList.h"

#include "Tolva/Detail/DetailSongsModel.h"

#include "TolvaUI/Cells/LibraryRowDelegate.h"

#include <algorithm>

namespace Tolva {

DetailSongList::DetailSongList(DetailSongsModel* model, LibraryRowDelegate* delegate, QWidget* parent)
    : RowListView(parent), model_(model), delegate_(delegate)
{
    setModel(model_);
    setItemDelegate(delegate_);
    delegate_->setParent(this);
    setUniformItemSizes(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        QModelIndex index = indexAt(position);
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

std::vector<int> DetailSongList::selectedRowNumbers() const
{
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

} // namespace Tolva
