#pragma once

#include "Tolva/Common/WindowServices.h"

#include "TolvaUI/Focus/FocusNavigable.h"

#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

class QLabel;
class QMenu;
class QStackedWidget;

namespace Tolva {

class AlbumGridCellDelegate;
class EntityTilesModel;
class LibraryEmptyStateView;
class TypeAheadListView;

// The library's playlists as tiles, in their groups: the smart playlists, the user's, then those of the
// system music library, each group shown only when it has playlists, each tile with the playlist's name
// and number of songs, the count of playlists under them. Read off the GUI thread at every change of the
// library or its playlists; only the newest read is shown. A tile opens its playlist's page on a click or
// Return, its button plays it, its menu is the library's item menu. A library without songs shows the
// empty state instead, whatever playlists it keeps. A keyboard column of the window, whose paths are
// (group, place in the group). GUI thread.
class PlaylistGridPane : public QWidget, public FocusNavigable {
    Q_OBJECT
public:
    explicit PlaylistGridPane(WindowServices services, QWidget* parent = nullptr);
    ~PlaylistGridPane() override;

    void reload();
    void openPlaylist(int row);
    // Plays the playlist from its first song, its songs read off the GUI thread.
    void playPlaylist(int row);
    // The library's item menu of the tile; none for a row that is no tile.
    QMenu* makeContextMenu(int row, QWidget* parent);

    EntityTilesModel* model() const { return model_; }
    TypeAheadListView* grid() const { return grid_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* countLabel() const { return count_; }
    bool showsEmptyState() const;
    // The number of tiles of each group shown.
    const std::vector<int>& groupSizes() const { return groups_; }
    std::optional<FocusPath> pathOf(int row) const;
    std::optional<int> rowOf(const FocusPath& path) const;

    bool activateFocusedItem() override;
    std::optional<FocusPath> focusedIndexPath() const override;
    void requestFocusAt(const FocusPath& path, bool animated) override;
    void setFocusColumnActive(bool active) override;
    std::vector<MediaEntityPtr> focusedEntities() const override;
    std::optional<FocusPath> firstFocusableIndexPath() const override;
    std::optional<FocusPath> indexPathForTypeAheadMatching(const QString& text, const std::optional<FocusPath>& after) const override;
    std::optional<FocusPath> indexPathSteppingFrom(const std::optional<FocusPath>& from, int by) const override;

private:
    struct Content;
    void install(Content content);
    // The focused tile is the first one chosen; none while none is.
    std::optional<int> firstSelectedRow() const;

    WindowServices services_;
    EntityTilesModel* model_;
    AlbumGridCellDelegate* delegate_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* count_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    TypeAheadListView* grid_ = nullptr;
    LibraryEmptyStateView* empty_ = nullptr;
    std::vector<int> groups_;
    std::uint64_t loadToken_ = 0;
};

} // namespace Tolva
