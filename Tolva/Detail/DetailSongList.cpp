#include "Tolva/Detail/DetailSongList.h"

#include "Tolva/Detail/DetailSongsModel.h"

#include "TolvaUI/Cells/LibraryRowDelegate.h"

#include <QKeyEvent>

#include <algorithm>

namespace Tolva {

DetailSongList::DetailSongList(DetailSongsModel* model, LibraryRowDelegate* delegate, QWidget* parent)
    : QListView(parent), model_(model), delegate_(delegate)
{
    setModel(model_);
    setItemDelegate(delegate_);
    delegate_->setParent(this);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            Q_EMIT rowActivated(index.row());
    });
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

void DetailSongList::keyPressEvent(QKeyEvent* event)
{
    const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        Q_EMIT rowActivated(currentIndex().row());
        return;
    }
    QListView::keyPressEvent(event);
}

} // namespace Tolva
