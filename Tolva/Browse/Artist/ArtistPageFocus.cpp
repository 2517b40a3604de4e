#include "Tolva/Browse/Artist/ArtistPage.h"

#include "Tolva/Browse/Grids/AlbumGridModel.h"
#include "Tolva/Browse/Lists/LibraryListPane.h"
#include "Tolva/Common/FocusNavigationManager.h"

#include "TolvaUI/Grid/GridTileDelegate.h"

#include "TolvaModel/Entities/Album.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListView>

#include <algorithm>

// The page as one keyboard column of the window: its album strip (section 0) above its songs.
namespace Tolva {

int ArtistPage::stripStride() const
{
    return albums_->rowCount() < 4 ? 1 : 2;
}

std::optional<int> ArtistPage::selectedAlbum() const
{
    const QModelIndex current = strip_->currentIndex();
    if (!current.isValid() || current.row() >= albums_->rowCount() || !strip_->selectionModel()->isSelected(current))
        return std::nullopt;
    return current.row();
}

bool ArtistPage::activateFocusedItem()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (const std::optional<int> album = selectedAlbum()) {
        openAlbum(*album);
        return true;
    }
    return songs_->activateFocusedItem();
}

void ArtistPage::previewFocusedItem()
{
    if (const std::optional<int> album = selectedAlbum())
        openAlbum(*album);
}

std::optional<FocusPath> ArtistPage::focusedIndexPath() const
{
    if (const std::optional<int> album = selectedAlbum())
        return FocusPath{0, *album};
    const std::optional<FocusPath> song = songs_->focusedIndexPath();
    return song ? std::optional<FocusPath>(pagePath(*song)) : std::nullopt;
}

void ArtistPage::requestFocusAt(const FocusPath& path, bool animated)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (path.section >= 1) {
        strip_->clearSelection();
        setFocusProxy(songs_->list());
        songs_->requestFocusAt(songPath(path), animated);
        return;
    }
    if (path.section < 0)
        return;
    // The strip's row: the album asked for, else the one chosen before, else the first.
    const int album = path.row < albums_->rowCount() ? path.row : selectedAlbum().value_or(0);
    if (album < 0 || album >= albums_->rowCount())
        return;
    songs_->list()->clearSelection();
    const QModelIndex index = albums_->index(album);
    strip_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    strip_->scrollTo(index);
    // The window gives the keyboard to the page: the strip takes it while an album is chosen.
    setFocusProxy(strip_);
    strip_->setFocus(Qt::OtherFocusReason);
}

void ArtistPage::setFocusColumnActive(bool active)
{
    tiles_->setFocusColumnActive(active);
    strip_->viewport()->update();
    if (selectedAlbum()) {
        if (active && !strip_->hasFocus())
            strip_->setFocus(Qt::OtherFocusReason);
        // The songs draw their resting colour without taking the keyboard.
        if (!active)
            songs_->setFocusColumnActive(false);
        return;
    }
    songs_->setFocusColumnActive(active);
}

std::vector<MediaEntityPtr> ArtistPage::focusedEntities() const
{
    if (const std::optional<int> album = selectedAlbum())
        if (AlbumPtr chosen = albums_->albumAt(*album))
            return {chosen};
    return songs_->focusedEntities();
}

std::optional<FocusPath> ArtistPage::firstFocusableIndexPath() const
{
    if (albums_->rowCount() > 0)
        return FocusPath{0, 0};
    const std::optional<FocusPath> song = songs_->firstFocusableIndexPath();
    return song ? std::optional<FocusPath>(pagePath(*song)) : std::nullopt;
}

std::optional<FocusPath> ArtistPage::indexPathForTypeAheadMatching(const QString& text, const std::optional<FocusPath>& after) const
{
    // Typing finds songs; from an album it starts at the first song.
    const std::optional<FocusPath> from = after && after->section >= 1 ? std::optional<FocusPath>(songPath(*after)) : std::nullopt;
    const std::optional<FocusPath> song = songs_->indexPathForTypeAheadMatching(text, from);
    return song ? std::optional<FocusPath>(pagePath(*song)) : std::nullopt;
}

std::optional<FocusPath> ArtistPage::indexPathSteppingFrom(const std::optional<FocusPath>& from, int by) const
{
    const int albums = albums_->rowCount();
    if (!from || (from->section == 0 && (from->row < 0 || from->row >= albums)))
        return firstFocusableIndexPath();
    const int direction = by < 0 ? -1 : 1;
    if (from->section == 0) {
        // Two lines from four albums on: even places on the upper line, odd ones on the lower.
        const bool upper = stripStride() == 1 || from->row % 2 == 0;
        if (stripStride() == 2 && direction > 0 && upper && from->row + 1 < albums)
            return FocusPath{0, from->row + 1};
        if (stripStride() == 2 && direction < 0 && !upper)
            return FocusPath{0, from->row - 1};
        if (direction < 0)
            return std::nullopt;
        const std::optional<FocusPath> first = songs_->firstFocusableIndexPath();
        return first ? std::optional<FocusPath>(pagePath(*first)) : std::nullopt;
    }
    const FocusPath inSongs = songPath(*from);
    const std::optional<FocusPath> reached = songs_->indexPathSteppingFrom(inSongs, by);
    // Up from the first song goes to the strip, to the album chosen last when there is one.
    if (direction < 0 && albums > 0 && (!reached || *reached == inSongs))
        return FocusPath{0, std::min(strip_->currentIndex().isValid() ? strip_->currentIndex().row() : 0, albums - 1)};
    return reached ? std::optional<FocusPath>(pagePath(*reached)) : std::nullopt;
}

void ArtistPage::step(int by)
{
    const std::optional<FocusPath> path = indexPathSteppingFrom(focusedIndexPath(), by);
    if (!path)
        return;
    FocusNavigationManager* manager = FocusNavigationManager::of(this);
    if (manager && manager->currentFocusTarget() == this)
        manager->requestFocus(*path, true);
    else
        requestFocusAt(*path, true);
}

bool ArtistPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || (watched != strip_ && watched != songs_->list()))
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool vertical = key->key() == Qt::Key_Up || key->key() == Qt::Key_Down;
    if (!vertical || (key->modifiers() & ~Qt::KeypadModifier))
        return false;
    const int by = key->key() == Qt::Key_Up ? -1 : 1;
    if (watched == strip_) {
        step(by);
        return true;
    }
    // In the songs only Up from the first one leaves them; the list moves through itself.
    const std::optional<FocusPath> focused = focusedIndexPath();
    if (by < 0 && albums_->rowCount() > 0 && focused && focused->section >= 1
        && songs_->indexPathSteppingFrom(songPath(*focused), -1) == songPath(*focused)) {
        step(by);
        return true;
    }
    return false;
}

} // namespace Tolva
