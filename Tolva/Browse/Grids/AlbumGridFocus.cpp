/*
 * Translates between the grid's current row and a focus path of the form {0, album index}, using
 * the model for both directions. The current index of the tile grid holds the focused place even
 * while the cover flow shows; only the widget that receives the keyboard differs. Paths are
 * checked against the albums the model holds at the time of the call.
 */
#include "Tolva/Browse/Grids/AlbumGridPane.h"

#include "Tolva/Browse/Grids/CoverFlowView.h"
#include "Tolva/Browse/Lists/TypeAhead.h"

#include "TolvaUI/Grid/GridTileDelegate.h"

#include "TolvaModel/Entities/Album.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QItemSelectionModel>
#include <QListView>

#include <algorithm>

// The grid as one keyboard column of the window, driven by its focus manager. Its tiles are known by
// their place among the albums, so a title row is never focused.
namespace Tolva {

// True means the current row holds an album, whether or not openAlbum() finds a route to call.
// With no current row, or on a title, it answers false.
bool AlbumGridPane::activateFocusedItem()
{
    TOLVA_ASSERT_MAIN_THREAD();
    const QModelIndex current = grid_->currentIndex();
    if (!current.isValid() || !model_->albumAt(current.row()))
        return false;
    openAlbum(current.row());
    return true;
}

// With the rows title, album 0, album 1, title, album 2, a current row of 4 gives the path {0, 2}.
std::optional<FocusPath> AlbumGridPane::focusedIndexPath() const
{
    const QModelIndex current = grid_->currentIndex();
    const auto album = current.isValid() ? model_->albumIndexAt(current.row()) : std::nullopt;
    return album ? std::optional<FocusPath>(FocusPath{0, int(*album)}) : std::nullopt;
}

void AlbumGridPane::requestFocusAt(const FocusPath& path, bool)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (path.row < 0 || std::size_t(path.row) >= model_->albums().size())
        return;
    // The range check above makes sure the album has a row, so rowOfAlbum() does not answer −1
    // here.
    const QModelIndex index = model_->index(model_->rowOfAlbum(std::size_t(path.row)));
    grid_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    grid_->scrollTo(index);
    QWidget* shown = showsCoverFlow() ? static_cast<QWidget*>(coverFlow_) : grid_;
    shown->setFocus(Qt::OtherFocusReason);
}

void AlbumGridPane::setFocusColumnActive(bool active)
{
    // The tiles ring their selection in the focused or the resting colour.
    delegate_->setFocusColumnActive(active);
    QWidget* shown = showsCoverFlow() ? static_cast<QWidget*>(coverFlow_) : grid_;
    if (active && !shown->hasFocus())
        shown->setFocus(Qt::OtherFocusReason);
    grid_->viewport()->update();
}

// Gives the current tile alone, or nothing, even when the selection holds several.
std::vector<MediaEntityPtr> AlbumGridPane::focusedEntities() const
{
    std::vector<MediaEntityPtr> entities;
    const QModelIndex current = grid_->currentIndex();
    if (const AlbumPtr album = current.isValid() ? model_->albumAt(current.row()) : nullptr)
        entities.push_back(album);
    return entities;
}

std::optional<FocusPath> AlbumGridPane::firstFocusableIndexPath() const
{
    return model_->albums().empty() ? std::nullopt : std::optional<FocusPath>(FocusPath{0, 0});
}

std::optional<FocusPath> AlbumGridPane::indexPathForTypeAheadMatching(const QString& text, const std::optional<FocusPath>& after) const
{
    const AlbumList& albums = model_->albums();
    // The search starts one past the given place, so repeating it can move on to a later match:
    // after row 4 it starts at 5, and without a place at 0.
    const int found = TypeAhead::matchName(int(albums.size()), [&albums](int at) { return albums[std::size_t(at)]->title().value_or(QString()); },
                                           text, after ? after->row + 1 : 0);
    return found < 0 ? std::nullopt : std::optional<FocusPath>(FocusPath{0, found});
}

std::optional<FocusPath> AlbumGridPane::indexPathSteppingFrom(const std::optional<FocusPath>& from, int by) const
{
    const int count = int(model_->albums().size());
    if (count == 0)
        return std::nullopt;
    if (!from || from->row < 0 || from->row >= count)
        return firstFocusableIndexPath();
    // Steps stop at the ends and do not wrap: of 10 albums, 5 on from 8 is 9, and 5 back from 2 is
    // 0. A missing or outdated start goes to the first album, whatever the step.
    return FocusPath{0, std::clamp(from->row + by, 0, count - 1)};
}

} // namespace Tolva
