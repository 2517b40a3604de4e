#pragma once

#include "Tolva/Common/EntityTilesModel.h"
#include "Tolva/Detail/DetailContext.h"

#include "TolvaCore/Library/Presentation/FolderNode.h"
#include "TolvaUI/Theme/Theme.h"

#include <QStackedWidget>

#include <optional>

class QListView;

namespace Tolva {

class FolderPage;

// What a playlist's chosen view shows, made off the GUI thread.
struct PlaylistModeContent {
    enum Mode { list = 0, albums = 1, folders = 2 };
    Mode mode = list;
    std::vector<EntityTile> albumTiles;
    std::optional<FolderNode> folderTree;
};

// The playlist page's three views of its songs: the list of rows, a grid of their albums, or the folders
// their files lie in (only for the list of songs in the library folder). GUI thread, except prepare().
class PlaylistViewModes : public QStackedWidget {
    Q_OBJECT
public:
    PlaylistViewModes(QWidget* list, DetailContext context, QWidget* parent = nullptr);

    // The view shown: the list for an empty smart or user playlist, one that cannot be sorted, or an
    // unknown or unsupported mode.
    static PlaylistModeContent::Mode effectiveMode(const Playlist& playlist, bool hasSongs);
    // The grid's albums in the order of their first songs when the playlist is sorted, else by name.
    static PlaylistModeContent prepare(const PlaylistPtr& playlist, const SongList& songs);
    void apply(const PlaylistModeContent& content);
    // What an album tile's button does: plays the album, or asks a nearby device for its files.
    void pressTile(int row);

    PlaylistModeContent::Mode mode() const { return mode_; }
    QListView* albumGrid() const { return grid_; }
    EntityTilesModel* albumTiles() const { return tiles_; }
    FolderPage* folderTree() const { return folders_; }
    void setTheme(const Theme& theme);

private:
    DetailContext context_;
    QWidget* list_;
    QListView* grid_ = nullptr;
    EntityTilesModel* tiles_ = nullptr;
    FolderPage* folders_ = nullptr;
    PlaylistModeContent::Mode mode_ = PlaylistModeContent::list;
    std::optional<Theme> theme_;
};

} // namespace Tolva
