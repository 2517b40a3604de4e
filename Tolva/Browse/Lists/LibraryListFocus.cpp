/*
 * Answers the focus manager's questions about a library list by translating between its (section,
 * row) paths and the flat rows of the model. Title rows have no path, so they can't be focused,
 * activated or matched. The view's current index is the focused item; requests set it together
 * with the selection, and the getters read it back.
 */
#include "Tolva/Browse/Lists/LibraryListModel.h"
#include "Tolva/Browse/Lists/LibraryListPane.h"

#include "TolvaModel/Library/SearchFolding.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <algorithm>
#include <cstdlib>

// The list as one keyboard column of the window, driven by its focus manager.
namespace Tolva {

std::optional<FocusPath> LibraryListPane::focusPathOf(int row) const
{
    const auto path = model_->pathOf(row);
    if (!path)
        return std::nullopt;
    return FocusPath{path->section, path->row};
}

bool LibraryListPane::activateFocusedItem()
{
    TOLVA_ASSERT_MAIN_THREAD();
    const QModelIndex current = list_->currentIndex();
    // The path check turns down a title row, which can be current in the view without being an
    // item.
    if (!current.isValid() || !model_->pathOf(current.row()))
        return false;
    activateRow(current.row());
    return true;
}

void LibraryListPane::previewFocusedItem()
{
    TOLVA_ASSERT_MAIN_THREAD();
    // A collection shows its page beside the list; a song would play, and the create row asks for a name.
    const QModelIndex current = list_->currentIndex();
    if (!current.isValid() || isSongRow(current.row()) || current.data(BrowseRoles::isCreateRow).toBool())
        return;
    activateRow(current.row());
}

std::optional<FocusPath> LibraryListPane::focusedIndexPath() const
{
    const QModelIndex current = list_->currentIndex();
    return current.isValid() ? focusPathOf(current.row()) : std::nullopt;
}

void LibraryListPane::requestFocusAt(const FocusPath& path, bool)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // An outdated path gives -1 here, and the request is then ignored.
    const int row = model_->rowOf({path.section, path.row});
    if (row < 0 || row >= model_->rowCount())
        return;
    const QModelIndex index = model_->index(row);
    list_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    list_->scrollTo(index);
    list_->setFocus(Qt::OtherFocusReason);
}

void LibraryListPane::setFocusColumnActive(bool active)
{
    if (active && !list_->hasFocus())
        list_->setFocus(Qt::OtherFocusReason);
    // The rows draw their selection in the focused or the resting colour.
    list_->viewport()->update();
}

std::vector<MediaEntityPtr> LibraryListPane::focusedEntities() const
{
    std::vector<MediaEntityPtr> entities;
    std::vector<int> rows = selectedRows();
    // With nothing selected the current row stands in. A row without an entity, such as a title,
    // is left out below.
    if (rows.empty() && list_->currentIndex().isValid())
        rows.push_back(list_->currentIndex().row());
    for (const int row : rows)
        if (MediaEntityPtr entity = model_->entityAt(row))
            entities.push_back(std::move(entity));
    return entities;
}

std::optional<FocusPath> LibraryListPane::firstFocusableIndexPath() const
{
    // Row 0 is a title when the first group has one, so the first row with a path is searched for.
    for (int row = 0; row < model_->rowCount(); ++row)
        if (const auto path = focusPathOf(row))
            return path;
    return std::nullopt;
}

std::optional<FocusPath> LibraryListPane::indexPathForTypeAheadMatching(const QString& text, const std::optional<FocusPath>& after) const
{
    const QString folded = foldedForSearch(text);
    // Every name starts with an empty text, so without this check the next row would match
    // whatever it is.
    if (folded.isEmpty())
        return std::nullopt;
    // The search starts after the given row and does not wrap round. A path that is gone gives -1,
    // so the start is row 0.
    const int start = after ? model_->rowOf({after->section, after->row}) + 1 : 0;
    for (int row = std::max(0, start); row < model_->rowCount(); ++row) {
        const auto path = model_->pathOf(row);
        if (!path)
            continue;
        // The sort text (a name without its article), as the list's own type-ahead reads it.
        const QString name = provider_->collationString(*path).value_or(model_->index(row).data().toString());
        if (foldedForSearch(name).startsWith(folded))
            return FocusPath{path->section, path->row};
    }
    return std::nullopt;
}

std::optional<FocusPath> LibraryListPane::indexPathSteppingFrom(const std::optional<FocusPath>& from, int by) const
{
    const int origin = from ? model_->rowOf({from->section, from->row}) : -1;
    if (origin < 0 || origin >= model_->rowCount())
        return firstFocusableIndexPath();
    // Title rows are stepped over; the ends hold.
    const int direction = by < 0 ? -1 : 1;
    int row = origin;
    std::optional<FocusPath> reached = focusPathOf(origin);
    // Only rows with a path use up a step. With two titled groups of two, the titles are rows 0
    // and 3: from row 2 by 2 the walk passes 3 uncounted and ends at row 5, {1, 1}. By -5 from row
    // 4 it runs off the top and stays on the last item reached, {0, 0}.
    for (int steps = std::abs(by); steps > 0;) {
        row += direction;
        if (row < 0 || row >= model_->rowCount())
            break;
        if (const auto path = focusPathOf(row)) {
            reached = path;
            --steps;
        }
    }
    return reached;
}

} // namespace Tolva
