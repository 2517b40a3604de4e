/*
 * Translates between list rows and focus paths (section, item) and moves the keyboard with them.
 * pathOf() decides which rows can hold focus; stepping, type-ahead and activation go through it or
 * its inverse rowOf(). Arrow keys pressed on the list reach eventFilter(), which asks for the next
 * path and applies it with requestFocusAt(). Paths are resolved against the model's rows on each
 * use, so they survive a section being expanded above them.
 */
#include "Tolva/Browse/Search/SearchResultsPane.h"

#include "Tolva/Browse/Lists/TypeAhead.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>

// The results as one keyboard column: the rows of every section, and the headers whose button shows or
// hides the rest of their section.
namespace Tolva {

// A header yields item -1, so the third section's header is {2, -1}, but only while it is
// selectable, that is when its section has more than three items.
std::optional<FocusPath> SearchResultsPane::pathOf(int row) const
{
    const auto item = model_->itemOf(row);
    if (!item || !(model_->flags(model_->index(row)) & Qt::ItemIsSelectable))
        return std::nullopt;
    return FocusPath{item->first, item->second};
}

// Scans the rows, so a path to an item that a collapsed section hides gives none.
std::optional<int> SearchResultsPane::rowOf(const FocusPath& path) const
{
    for (int row = 0; row < model_->rowCount(); ++row)
        if (pathOf(row) == path)
            return row;
    return std::nullopt;
}

bool SearchResultsPane::activateFocusedItem()
{
    TOLVA_ASSERT_MAIN_THREAD();
    const QModelIndex current = list_->currentIndex();
    if (!current.isValid() || !pathOf(current.row()))
        return false;
    activateRow(current.row());
    return true;
}

std::optional<FocusPath> SearchResultsPane::focusedIndexPath() const
{
    const QModelIndex current = list_->currentIndex();
    return current.isValid() ? pathOf(current.row()) : std::nullopt;
}

void SearchResultsPane::requestFocusAt(const FocusPath& path, bool)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const std::optional<int> row = rowOf(path);
    if (!row)
        return;
    const QModelIndex index = model_->index(*row);
    list_->setCurrentIndex(index);
    list_->scrollTo(index);
    list_->setFocus(Qt::OtherFocusReason);
}

void SearchResultsPane::setFocusColumnActive(bool active)
{
    if (active && !list_->hasFocus())
        list_->setFocus(Qt::OtherFocusReason);
    list_->viewport()->update();
}

std::vector<MediaEntityPtr> SearchResultsPane::focusedEntities() const
{
    const QModelIndex current = list_->currentIndex();
    if (MediaEntityPtr entity = current.isValid() ? model_->entityAt(current.row()) : nullptr)
        return {entity};
    return {};
}

std::optional<FocusPath> SearchResultsPane::firstFocusableIndexPath() const
{
    for (int row = 0; row < model_->rowCount(); ++row)
        if (const auto path = pathOf(row))
            return path;
    return std::nullopt;
}

// The search is started at the row after the given path, or at row 0 when there is no path or it
// no longer has a row.
std::optional<FocusPath> SearchResultsPane::indexPathForTypeAheadMatching(const QString& text, const std::optional<FocusPath>& after) const
{
    // Headers have no name to type.
    const std::optional<int> from = after ? rowOf(*after) : std::nullopt;
    const int found = TypeAhead::matchName(model_->rowCount(), [this](int row) {
        return model_->entityAt(row) ? model_->index(row).data().toString() : QString();
    }, text, from ? *from + 1 : 0);
    return found < 0 ? std::nullopt : pathOf(found);
}

// Only the sign of the step counts, and 0 steps down. With two songs above five albums, Down from
// row 2 reaches the albums header at row 3, while Up from row 1 meets only the buttonless header
// at row 0 and gives none.
std::optional<FocusPath> SearchResultsPane::indexPathSteppingFrom(const std::optional<FocusPath>& from, int by) const
{
    const std::optional<int> origin = from ? rowOf(*from) : std::nullopt;
    if (!origin)
        return firstFocusableIndexPath();
    // One row at a time, over the headers that take no keyboard; none past either end.
    const int direction = by < 0 ? -1 : 1;
    for (int row = *origin + direction; row >= 0 && row < model_->rowCount(); row += direction)
        if (const auto path = pathOf(row))
            return path;
    return std::nullopt;
}

bool SearchResultsPane::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != list_ || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Keypad arrows carry KeypadModifier, so it is masked out; arrows with Shift or Ctrl go on to
    // the list.
    if ((key->key() != Qt::Key_Up && key->key() != Qt::Key_Down) || (key->modifiers() & ~Qt::KeypadModifier))
        return false;
    const int by = key->key() == Qt::Key_Up ? -1 : 1;
    const std::optional<FocusPath> focused = focusedIndexPath();
    if (const std::optional<FocusPath> next = indexPathSteppingFrom(focused, by); next && next != focused) {
        requestFocusAt(*next, true);
        return true;
    }
    // Up from the first row goes back to the field the results are for.
    if (by < 0)
        for (QWidget* before = list_->previousInFocusChain(); before && before != list_; before = before->previousInFocusChain())
            if (auto* field = qobject_cast<QLineEdit*>(before); field && field->window() == window() && field->isVisible()) {
                field->setFocus(Qt::BacktabFocusReason);
                return true;
            }
    // Consumed even when nothing moved, so the list's own arrow handling does not act at either
    // end.
    return true;
}

} // namespace Tolva
