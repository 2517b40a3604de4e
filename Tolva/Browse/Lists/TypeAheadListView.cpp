#include "Tolva/Browse/Lists/TypeAheadListView.h"

#include "TolvaUI/Grid/GridTileDelegate.h"

#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace Tolva {

void TypeAheadListView::keyboardSearch(const QString& search)
{
    if (!model() || search.isEmpty())
        return;
    const QString prefix = typeAhead_.type(search);
    // A longer prefix may still match the current row; a new one starts after it.
    const int current = currentIndex().isValid() ? currentIndex().row() : 0;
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
    // A tile's artwork stands 5 points inside it and the first tile a spacing in: 7 more make 20, the
    // title's inset.
    setViewportMargins(7, 0, 0, 0);
}

double TypeAheadListView::fittedSide(double preferredSide, int width, int spacing)
{
    // Two tiles, each 10 wider than its artwork, with a spacing before, between and after them.
    const double twoOnALine = (width - 3.0 * spacing) / 2.0 - 10.0;
    return std::clamp(std::floor(twoOnALine), std::min(60.0, preferredSide), preferredSide);
}

void TypeAheadListView::fitTiles(AlbumGridCellDelegate* tiles, double preferredSide)
{
    tiles_ = tiles;
    preferredSide_ = preferredSide;
    columns_ = 0;
    applyTileSide(true);
}

int TypeAheadListView::columnTileWidth(int columns, int usableWidth)
{
    if (columns == 2)
        return std::max(1, (usableWidth - 15) / 2);
    return std::max(1, (usableWidth - 30) / 3 + 3);
}

void TypeAheadListView::fitColumns(AlbumGridCellDelegate* tiles, int columns)
{
    tiles_ = tiles;
    columns_ = columns;
    // The first tile stands 15 in: the margin and one spacing.
    setSpacing(5);
    QMargins margins = viewportMargins();
    margins.setLeft(10);
    setViewportMargins(margins);
    applyTileSide(true);
}

QModelIndex TypeAheadListView::topItem() const
{
    // The first tile whose top part shows, scanning the grid's first visible line.
    for (int y = 0; y < std::min(viewport()->height(), 80); y += 4)
        for (int x = 0; x < viewport()->width(); x += 8)
            if (const QModelIndex index = indexAt(QPoint(x, y)); index.isValid())
                return index;
    return {};
}

void TypeAheadListView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    applyTileSide(false);
}

void TypeAheadListView::applyTileSide(bool relayout)
{
    if (!tiles_)
        return;
    // Measured with room for the scroll bar whether it shows or not, so a bar that comes or goes does
    // not change the tiles again.
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int width = this->width() - 2 * frameWidth() - viewportMargins().left() - viewportMargins().right() - scrollBar;
    // A tile is 10 wider than its artwork.
    const double side = columns_ > 0
        ? columnTileWidth(columns_, this->width() - 2 * frameWidth() - 15 - viewportMargins().right() - scrollBar) - 10.0
        : fittedSide(preferredSide_, width, spacing());
    if (side == tiles_->artworkSide() && !relayout)
        return;
    // The tile at the top stays there as the tiles change size, wherever the grid was scrolled.
    const QPersistentModelIndex top = verticalScrollBar()->value() > 0 ? QPersistentModelIndex(topItem()) : QPersistentModelIndex();
    tiles_->setArtworkSide(side);
    // Uniform sizes are measured once: a new size is measured again.
    const bool uniform = uniformItemSizes();
    setUniformItemSizes(!uniform);
    setUniformItemSizes(uniform);
    if (!top.isValid()) {
        scheduleDelayedItemsLayout();
        return;
    }
    doItemsLayout();
    scrollTo(top, QAbstractItemView::PositionAtTop);
}

} // namespace Tolva
