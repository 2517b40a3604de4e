/*
 * Moves the current row to the match for what is typed, with TypeAhead keeping the prefix and
 * doing the search, and gives a view the settings of a tile grid.
 */
#include "Tolva/Browse/TypeAheadListView.h"

namespace Tolva {

void TypeAheadListView::keyboardSearch(const QString& search)
{
    if (!model() || search.isEmpty())
        return;
    const QString prefix = typeAhead_.type(search);
    // A longer prefix may still match the current row; a new one starts after it.
    const int current = currentIndex().isValid() ? currentIndex().row() : 0;
    // Typing "b" and then "e" in time gives "be", longer than the "e" just typed, so the current
    // row is tried first. After a pause the prefix equals the key, and the search moves on from
    // the current row.
    const int from = prefix.size() > search.size() ? current : current + 1;
    const int row = TypeAhead::match(model()->rowCount(), [this](int r) {
        return sortText ? sortText(r) : model()->index(r, 0).data().toString();
    }, prefix, from);
    if (row < 0)
        return;
    const QModelIndex target = model()->index(row, 0);
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
    scrollTo(target, QAbstractItemView::PositionAtCenter);
}

void TypeAheadListView::setUpAsTileGrid()
{
    setViewMode(QListView::IconMode);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setWrapping(true);
    setUniformItemSizes(true);
    setSpacing(8);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setContextMenuPolicy(Qt::CustomContextMenu);
}

} // namespace Tolva
