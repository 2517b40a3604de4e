#pragma once

#include "Tolva/Browse/Grids/AlbumGridModel.h"
#include "Tolva/Browse/LoadInFlight.h"
#include "Tolva/Common/WindowServices.h"

#include "TolvaUI/Focus/FocusNavigable.h"

#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QListView;
class QMenu;
class QStackedWidget;
class QToolButton;

namespace Tolva {

class AlbumGridCellDelegate;
class AlbumGridModel;
class CoverFlowView;
class LibraryEmptyStateView;

// The album grid: the library's albums as tiles in the order the view menu chose, or as a cover flow
// ("Art Stream"); or, given an albums provider, those albums in its order with no view menu. Albums are
// read and sorted off the GUI thread on every change of the library; only the newest read is shown.
// A tile opens its album, its button plays it, a drag carries its songs. It is a keyboard column of the
// window: the focus manager steps through its tiles, types ahead and opens the focused one. GUI thread.
class AlbumGridPane : public QWidget, public FocusNavigable {
    Q_OBJECT
public:
    enum class TileSize { medium = 0, small = 1, artStream = 2 };
    using AlbumsProvider = std::function<AlbumList()>;

    // Library mode.
    explicit AlbumGridPane(WindowServices services, QWidget* parent = nullptr);
    // Provider mode: the provider is called on the GUI thread.
    AlbumGridPane(const QString& title, AlbumsProvider albums, WindowServices services, QWidget* parent = nullptr);
    ~AlbumGridPane() override;

    void reload();
    void openAlbum(int row);
    void playAlbum(int row);

    // The tile size of the setting; values other than 0, 1 and 2 read as small tiles without cover flow.
    static TileSize storedTileSize();
    bool showsCoverFlow() const;
    // Writes the size and shows it; choosing the size already on does nothing.
    void chooseTileSize(TileSize size);
    // Writes the sort and reloads; the sort already on does nothing.
    void chooseSorting(int rawSorting);
    // The view menu as it reads the settings now; none in provider mode.
    QMenu* makeViewMenu(QWidget* parent);

    AlbumGridModel* model() const { return model_; }
    QListView* grid() const { return grid_; }
    CoverFlowView* coverFlow() const { return coverFlow_; }
    QLabel* titleLabel() const { return title_; }
    QToolButton* viewMenuButton() const { return menuButton_; }
    QLabel* countLabel() const { return count_; }
    bool showsEmptyState() const;

    // The window's keyboard column; a focus path's row is the album's place in the grid's order.
    bool activateFocusedItem() override;
    // The item the keyboard rests on opens in the next pane.
    void previewFocusedItem() override { activateFocusedItem(); }
    std::optional<FocusPath> focusedIndexPath() const override;
    void requestFocusAt(const FocusPath& path, bool animated) override;
    void setFocusColumnActive(bool active) override;
    std::vector<MediaEntityPtr> focusedEntities() const override;
    std::optional<FocusPath> firstFocusableIndexPath() const override;
    std::optional<FocusPath> indexPathForTypeAheadMatching(const QString& text, const std::optional<FocusPath>& after) const override;
    std::optional<FocusPath> indexPathSteppingFrom(const std::optional<FocusPath>& from, int by) const override;

private:
    void build(const QString& title);
    void fillViewMenu(QMenu* menu);
    void applyTileSize();
    void install(AlbumList albums, std::vector<AlbumGridModel::Header> headers);
    // Whether the library's albums show in alphabetical groups now.
    bool wantsGroups() const;
    void showMenuFor(int row, const QPoint& globalPoint);

    WindowServices services_;
    AlbumsProvider provider_;
    AlbumGridModel* model_;
    AlbumGridCellDelegate* delegate_ = nullptr;
    QLabel* title_ = nullptr;
    QToolButton* menuButton_ = nullptr;
    QLabel* count_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QListView* grid_ = nullptr;
    CoverFlowView* coverFlow_ = nullptr;
    LibraryEmptyStateView* empty_ = nullptr;
    LoadInFlight loads_; // GUI thread
};

} // namespace Tolva
