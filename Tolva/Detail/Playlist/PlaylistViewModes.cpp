/*
 * Switches a playlist's page between its song list, a grid of albums and a folder tree. Work is
 * split in two: prepare() settles the mode and gathers the data without touching a widget, then
 * apply() puts the result on screen. The grid and the folder page are built the first time their
 * mode is applied and reused afterwards, so their pointers stay null until then. The last theme is
 * kept so that pages built later receive it too.
 */
#include "Tolva/Detail/Playlist/PlaylistViewModes.h"

#include "Tolva/Common/LibraryMenuActions.h"
#include "Tolva/Common/LibraryMenus.h"
#include "Tolva/Common/NearbyLibraryDevice.h"
#include "Tolva/Detail/Folder/FolderPage.h"

#include "TolvaCore/Library/Presentation/FolderTreeBuilder.h"
#include "TolvaCore/Playlists/PlaylistSort.h"
#include "TolvaCore/Playlists/SmartPlaylist.h"
#include "TolvaCore/Playlists/UserPlaylist.h"
#include "TolvaModel/Entities/Album.h"
#include "TolvaUI/Grid/GridTileDelegate.h"

#include "VeskKitCore/Text/LocalizedPrefixes.h"

#include <QListView>

namespace Tolva {

PlaylistViewModes::PlaylistViewModes(QWidget* list, DetailContext context, QWidget* parent)
    : QStackedWidget(parent), context_(std::move(context)), list_(list)
{
    addWidget(list_);
}

PlaylistModeContent::Mode PlaylistViewModes::effectiveMode(const Playlist& playlist, bool hasSongs)
{
    // Only user and smart playlists fall back to the list when they have no songs; another
    // sortable playlist keeps its chosen view even when empty.
    const bool listsSongs = dynamic_cast<const UserPlaylist*>(&playlist) || dynamic_cast<const SmartPlaylist*>(&playlist);
    const auto* sortable = dynamic_cast<const SortablePlaylist*>(&playlist);
    if ((listsSongs && !hasSongs) || !sortable)
        return PlaylistModeContent::list;
    switch (sortable->viewMode()) {
    case 1:
        return PlaylistModeContent::albums;
    case 2: {
        // The test takes the shared pointer form; the playlist is only read.
        const PlaylistPtr alias(PlaylistPtr(), const_cast<Playlist*>(&playlist));
        // The alias is built on an empty owner, so it neither keeps the playlist alive nor deletes
        // it. It may be used only during this call and must not be stored.
        return LibraryMenus::supportsFolderView(alias) ? PlaylistModeContent::folders : PlaylistModeContent::list;
    }
    default:
        return PlaylistModeContent::list;
    }
}

// Fills only the part of the content that the effective mode needs; in list mode both the tiles
// and the tree stay empty. Being static, it reads nothing of the widget, which is what lets it run
// off the GUI thread.
PlaylistModeContent PlaylistViewModes::prepare(const PlaylistPtr& playlist, const SongList& songs)
{
    PlaylistModeContent content;
    content.mode = effectiveMode(*playlist, !songs.empty());
    if (content.mode == PlaylistModeContent::albums) {
        AlbumList albums = LibraryMenus::albumsOf(songs);
        const auto* sortable = dynamic_cast<const SortablePlaylist*>(playlist.get());
        // Under any other sort field the albums keep the order in which albumsOf returned them, so
        // the grid follows the sorted songs. Manual order, in either direction, goes by name.
        if (!sortable || sortable->sortField() == PlaylistSortField::manual)
            albums = VeskKitCore::LocalizedPrefixes::sorted(std::move(albums));
        content.albumTiles = EntityTilesModel::albumTiles(albums);
    } else if (content.mode == PlaylistModeContent::folders) {
        content.folderTree = FolderTreeBuilder::buildTree(songs);
    }
    return content;
}

// Updates just the page being shown; the others keep their earlier content until their mode is
// applied again.
void PlaylistViewModes::apply(const PlaylistModeContent& content)
{
    mode_ = content.mode;
    if (mode_ == PlaylistModeContent::albums) {
        if (!grid_) {
            tiles_ = new EntityTilesModel(context_.artwork, this);
            grid_ = new QListView(this);
            grid_->setObjectName(QStringLiteral("playlistAlbumGrid"));
            grid_->setViewMode(QListView::IconMode);
            grid_->setResizeMode(QListView::Adjust);
            grid_->setMovement(QListView::Static);
            // Uniform sizes let the view measure one tile and use that for the rest, so the
            // delegate must give all albums the same size.
            grid_->setUniformItemSizes(true);
            grid_->setFrameShape(QFrame::NoFrame);
            grid_->setSpacing(8);
            grid_->setModel(tiles_);
            auto* tileDelegate = new AlbumGridCellDelegate(grid_);
            grid_->setItemDelegate(tileDelegate);
            grid_->viewport()->setAutoFillBackground(false);
            if (context_.nearby)
                tiles_->showRemoteTiles(context_.nearby->progress());
            connect(grid_, &QListView::activated, this, [this](const QModelIndex& index) {
                context_.openAlbum(std::dynamic_pointer_cast<Album>(tiles_->entityAt(index.row())));
            });
            connect(tileDelegate, &GridTileDelegate::actionButtonTapped, this, [this](const QModelIndex& index) { pressTile(index.row()); });
            addWidget(grid_);
        }
        tiles_->setTiles(content.albumTiles);
        setCurrentWidget(grid_);
    } else if (mode_ == PlaylistModeContent::folders && content.folderTree) {
        // Folder mode without a tree does not come in here and shows the list instead. An existing
        // page is given the new root rather than being replaced, so pointers handed out by
        // folderTree() stay valid.
        if (!folders_) {
            // Subfolders find themselves again in the tree the page last built.
            folders_ = new FolderPage(*content.folderTree, true, {}, context_, this);
            addWidget(folders_);
        } else {
            folders_->setNode(*content.folderTree);
        }
        setCurrentWidget(folders_);
    } else {
        setCurrentWidget(list_);
    }
    // Runs after the pages are made, since a grid or folder page built in this very call has not
    // seen the theme yet.
    if (theme_)
        setTheme(*theme_);
}

void PlaylistViewModes::pressTile(int row)
{
    // There are no tiles before the grid is first shown, and an entity that is not an album casts
    // to null; both end in doing nothing.
    const auto album = tiles_ ? std::dynamic_pointer_cast<Album>(tiles_->entityAt(row)) : nullptr;
    if (!album)
        return;
    // This library's album plays; a device's album asks the device for what it can send of it.
    if (!context_.nearby)
        context_.actions->playAlbum(album, std::nullopt);
    else if (context_.nearby->requestSongs(album->songs(), context_.window.alerts.get()))
        tiles_->markRequested(row);
}

void PlaylistViewModes::setTheme(const Theme& theme)
{
    // Stored even when neither page exists yet, for apply() to pass on. The folder page takes the
    // theme itself, while the grid only needs repainting.
    theme_ = theme;
    if (folders_)
        folders_->setEffectiveTheme(theme);
    if (grid_)
        grid_->viewport()->update();
}

} // namespace Tolva
