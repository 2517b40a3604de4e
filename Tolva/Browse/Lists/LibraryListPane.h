#pragma once

#include "Tolva/Browse/Lists/LibraryListModel.h"
#include "Tolva/Browse/Lists/TypeAheadListView.h"
#include "Tolva/Browse/LoadInFlight.h"
#include "Tolva/Browse/PlaylistDrop.h"
#include "Tolva/Common/WindowServices.h"

#include "TolvaCore/Shell/MenuCommand.h"

#include "TolvaUI/Focus/FocusNavigable.h"

#include <QListView>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QHBoxLayout;
class QLabel;
class QStackedWidget;

namespace Tolva {

class IndexScrubberView;
class LibraryEmptyStateView;
class LibraryListView;

// A library section as a list: its title, its rows over the section's provider, its count, and the
// empty state while it has none. Content is read off the GUI thread on every change of the library;
// only the newest read is installed, and the selection follows its rows' identifiers. Rows open,
// play, drag and offer the Song menu. It is a keyboard column of the window: the focus manager steps
// through its rows, types ahead and activates the focused row. State lives on the GUI thread.
class LibraryListPane : public QWidget, public FocusNavigable {
    Q_OBJECT
public:
    LibraryListPane(std::shared_ptr<LibraryTableDataProvider> provider, WindowServices services, QWidget* parent = nullptr);
    ~LibraryListPane() override;

    // Reads the content again, as the library changed: after the read under way, if one runs.
    void reload();
    // Opens or plays the row, as a double click or Return does.
    void activateRow(int row);

    LibraryListModel* model() const { return model_; }
    QListView* list() const;
    QLabel* titleLabel() const { return title_; }
    QLabel* countLabel() const { return count_; }
    LibraryEmptyStateView* emptyState() const { return empty_; }
    bool showsEmptyState() const;
    // The selected rows' songs, in row order.
    SongList selectedSongs() const;
    std::vector<int> selectedRows() const;
    // Where the list is shown: a narrow touch layout groups long lists and shows their index.
    void setListTraits(const ListTraits& traits);
    IndexScrubberView* indexScrubber() const { return scrubber_; }
    // Commands the rows' menu leaves out.
    void setExcludedCommands(std::vector<MenuCommand> commands) { excludedCommands_ = std::move(commands); }
    // Whether an empty list shows the add-music state (a library section) or stays an empty list.
    void setShowsEmptyState(bool shows);
    // The menu of the row under a point of the list's viewport (for tests: shown by the caller).
    QMenu* makeContextMenu(const QPoint& viewportPoint);
    // Narrows what each read finds, on the worker that read it (a search of the list); none shows every
    // row. Reads again at once.
    using Narrowing = std::function<ProviderContent(Library& library, ProviderContent content)>;
    void setNarrowing(Narrowing narrowing);
    // A control shown at the end of the title's line (a search field).
    void setTitleAccessory(QWidget* accessory);
    // What songs dropped on the playlists list do; the program's own unless a test gives others.
    void setDropActions(PlaylistDrop::Actions actions) { dropActions_ = std::move(actions); }

    // The window's keyboard column; a focus path is the row's (group, row).
    bool activateFocusedItem() override;
    void previewFocusedItem() override;
    std::optional<FocusPath> focusedIndexPath() const override;
    void requestFocusAt(const FocusPath& path, bool animated) override;
    void setFocusColumnActive(bool active) override;
    std::vector<MediaEntityPtr> focusedEntities() const override;
    std::optional<FocusPath> firstFocusableIndexPath() const override;
    std::optional<FocusPath> indexPathForTypeAheadMatching(const QString& text, const std::optional<FocusPath>& after) const override;
    std::optional<FocusPath> indexPathSteppingFrom(const std::optional<FocusPath>& from, int by) const override;

Q_SIGNALS:
    // A read was installed.
    void contentInstalled();

private:
    std::optional<FocusPath> focusPathOf(int row) const;
    bool isSongRow(int row) const;
    bool isLibrarySongs() const;
    void install(ProviderContent content);
    // Stores the move among the user playlists, when there is one; the list follows once they change.
    bool moveUserPlaylist(const std::optional<PlaylistDrop::Move>& move);
    void reportSelection();
    void updateEmptyState();
    void updateIndexScrubber();
    void placeIndexScrubber();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // What the window handed the list (a worker filled in where it handed none).
    const WindowServices& services() const { return services_; }

private:
    // Reads the content now; an earlier read still under way is not shown.
    void load();

    std::shared_ptr<LibraryTableDataProvider> provider_;
    WindowServices services_;
    LibraryListModel* model_;
    QLabel* title_;
    QStackedWidget* stack_;
    LibraryListView* list_;
    LibraryEmptyStateView* empty_;
    QLabel* count_;
    IndexScrubberView* scrubber_;
    ListTraits traits_;
    LoadInFlight loads_; // GUI thread
    std::vector<MenuCommand> excludedCommands_;
    Narrowing narrowing_;
    QHBoxLayout* titleLine_ = nullptr;
    bool showsEmptyStateWhenEmpty_ = true;
    bool installed_ = false; // GUI thread
    PlaylistDrop::Actions dropActions_;
};

// The list of a library pane: Return activates the current row, a drag carries the rows' songs; given
// a drop rule, rows take the drops it allows.
class LibraryListView : public TypeAheadListView {
    Q_OBJECT
public:
    explicit LibraryListView(QWidget* parent = nullptr);
    std::function<void(int row)> activate;
    // Adds to what a drag of the rows carries.
    std::function<void(const QModelIndexList& rows, QMimeData& data)> markDrag;
    // Alt+Up (-1) and Alt+Down (+1) on the current row; answers whether it moved.
    std::function<bool(int row, int step)> moveRow;
    // Whether the row takes what is dragged over it, and the drop on it.
    using DropRule = std::function<bool(int row, const QMimeData* data)>;
    using Drop = std::function<void(int row, const QMimeData* data)>;
    void setDrops(DropRule takes, Drop dropped);
    // The row a drag now rests on, or -1.
    int dropRow() const { return dropRow_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setDropRow(int row);

    DropRule takesDrop_;
    Drop dropped_;
    int dropRow_ = -1;
};

} // namespace Tolva
