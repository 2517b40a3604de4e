/*
 * Gives a grid view Left and Right keys that first move within the visual line and then leave for
 * the neighbouring column. An event filter on the grid catches the key before the grid does, and
 * move() looks for a tile beside the current one, handing over to the focus manager when there is
 * none.
 */
#include "Tolva/Browse/Grids/GridRowKeys.h"

#include "Tolva/Common/FocusNavigationManager.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QAbstractItemView>
#include <QKeyEvent>

#include <cmath>

namespace Tolva {

GridRowKeys::GridRowKeys(QAbstractItemView* grid, FocusNavigable* column, PathOf pathOf, Stride stride)
    : QObject(grid), grid_(grid), column_(column), pathOf_(std::move(pathOf)), stride_(std::move(stride))
{
    grid_->installEventFilter(this);
}

std::optional<int> GridRowKeys::neighbourInLine(const QAbstractItemView& grid, int row, int step, const PathOf& pathOf)
{
    const QAbstractItemModel* model = grid.model();
    const int target = row + step;
    if (!model || step == 0 || row < 0 || target < 0 || target >= model->rowCount() || !pathOf || !pathOf(target))
        return std::nullopt;
    const QRectF here = grid.visualRect(model->index(row, 0));
    const QRectF there = grid.visualRect(model->index(target, 0));
    // Tiles share a line if their centres differ by less than one pixel in height. In a grid four
    // across, stepping right from row 3 reaches row 4 on the next line, so there is no neighbour.
    if (std::abs(here.center().y() - there.center().y()) >= 1.0)
        return std::nullopt;
    return target;
}

bool GridRowKeys::move(int direction)
{
    TOLVA_ASSERT_MAIN_THREAD();
    FocusNavigationManager* manager = FocusNavigationManager::of(grid_);
    if (!manager)
        return false;
    const QModelIndex current = grid_->currentIndex();
    // A missing stride or one below 1 counts as 1; with a stride of 2, Right from row 3 tries row
    // 5.
    const int stride = stride_ ? std::max(1, stride_()) : 1;
    const std::optional<int> beside = current.isValid() ? neighbourInLine(*grid_, current.row(), direction * stride, pathOf_) : std::nullopt;
    if (!beside) {
        manager->moveFocusHorizontally(direction);
        return true;
    }
    // Dereferenced unchecked because neighbourInLine() has just seen a path for this row, so
    // pathOf_ must answer alike on both calls.
    const FocusPath path = *pathOf_(*beside);
    // The manager follows the column the keyboard is in; a column it does not know yet moves alone.
    if (manager->currentFocusTarget() == column_)
        manager->requestFocus(path, true);
    else
        column_->requestFocusAt(path, true);
    return true;
}

bool GridRowKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != grid_ || event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // The keypad flag is ignored because arrow keys can carry it, as on macOS; with any other
    // modifier the key goes on to the grid.
    if ((key->key() != Qt::Key_Left && key->key() != Qt::Key_Right) || (key->modifiers() & ~Qt::KeypadModifier))
        return false;
    return move(key->key() == Qt::Key_Left ? -1 : 1);
}

} // namespace Tolva
