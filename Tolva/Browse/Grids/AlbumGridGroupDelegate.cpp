/*
 * Draws and measures two kinds of grid row, told apart by the model's isHeader role. Title rows
 * are handled here, and the others go unchanged to the base class for tiles, so each override asks
 * for the kind first.
 */
#include "Tolva/Browse/Grids/AlbumGridGroupDelegate.h"

#include "Tolva/Browse/Lists/LibraryListModel.h"

#include "TolvaUI/Design/TypeStyles.h"
#include "TolvaUI/Theme/Theme.h"

#include <QListView>
#include <QPainter>

namespace Tolva {

namespace {

bool isGroupTitle(const QModelIndex& index)
{
    return index.data(BrowseRoles::isHeader).toBool();
}

} // namespace

AlbumGridGroupDelegate::AlbumGridGroupDelegate(QListView* grid) : AlbumGridCellDelegate(grid), grid_(grid) {}

QSize AlbumGridGroupDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!isGroupTitle(index))
        return AlbumGridCellDelegate::sizeHint(option, index);
    // As wide as a line of the grid can be, so that it stands alone on its line.
    const int width = grid_ ? grid_->viewport()->width() - 2 * grid_->spacing() - 1 : option.rect.width();
    // A viewport 800 wide with a spacing of 10 gives 779. The lower bound of 1 keeps the width
    // positive in a very narrow viewport.
    return {std::max(1, width), titleHeight};
}

void AlbumGridGroupDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!isGroupTitle(index)) {
        AlbumGridCellDelegate::paint(painter, option, index);
        return;
    }
    // The view paints its items with one painter, so the title's font and pen must not carry over
    // to the next item.
    painter->save();
    painter->setFont(TypeStyles::semibold17().font());
    painter->setPen(Theme::current().colors.text.primary);
    // In line with the tiles' artwork, 5 inside them.
    const QRect text = option.rect.adjusted(5, 0, -8, -4);
    // The painter's metrics are those of the font set above, so the text is elided only after that
    // font is set.
    painter->drawText(text, Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine,
                      painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width()));
    painter->restore();
}

// Events on a title are left unhandled and do not reach the base class, which would treat the row
// as a tile.
bool AlbumGridGroupDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                         const QModelIndex& index)
{
    if (isGroupTitle(index))
        return false;
    return AlbumGridCellDelegate::editorEvent(event, model, option, index);
}

} // namespace Tolva
