#pragma once

#include "Tolva/Common/FocusNavigationManager.h"
#include "Tolva/Common/WindowServices.h"
#include "Tolva/Sidebar/SidebarDrop.h"
#include "Tolva/Sidebar/SidebarModel.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Graphics/Menu.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QListView;
class QMimeData;
class QTimer;
class QMenu;

namespace Tolva {

class InspectorColumn;
class SidebarPeerSource;
class PaneStacks;
class ResizerView;
class SidebarDropTarget;
class SidebarTopButtons;
class SongsPane;
class UpNextColumn;

// The regular layout's content: the sidebar, its resize handle, one pane stack per sidebar destination
// (made when first selected and kept with the panes opened in it), the up next column and the inspector
// column for the songs the focused list selects. Exactly one destination row is selected; Songs at first,
// or home when it is on and the settings start there. Pages opened from a pane go onto the stack shown.
// GUI thread.
class RegularContentViewController : public QWidget, public FocusNavigationHost {
    Q_OBJECT
public:
    explicit RegularContentViewController(WindowServices services, QWidget* parent = nullptr);
    ~RegularContentViewController() override;

    // Where the sidebar stood at the last quit (a destination's key).
    static const VeskKitCore::Defaults::Key& lastDestinationKey();
    static inline const QString songsKey = QStringLiteral("Songs");

    QListView* sidebar() const { return sidebar_; }
    SidebarTopButtons* topButtons() const { return topButtons_; }
    SidebarModel* sidebarModel() const { return model_; }
    ResizerView* resizer() const { return resizer_; }
    PaneStacks* panes() const { return panes_; }
    InspectorColumn* inspector() const { return inspector_; }
    UpNextColumn* upNext() const { return upNext_; }
    FocusNavigationManager& focusManager() override { return *focus_; }
    const PageRoutes& routes() const { return services_.routes; }
    const SongList& selectedSongs() const { return selectedSongs_; }
    // The first page of the selected destination's stack.
    QWidget* currentRootPage() const;
    SongsPane* songsPane() const;
    QString selectedKey() const { return selectedKey_; }
    int sidebarWidth() const;

    void select(const QString& key);
    // Selects the destination now when the sidebar lists it, else once a read of the content lists it (a
    // folder source just connected).
    void showDestination(const QString& key);
    // The nearby devices the sidebar lists (none: no device rows), read again with the sidebar.
    void setPeerSource(std::shared_ptr<SidebarPeerSource> source);
    // What songs dropped on rows do (the library's playlists and likes, and the devices, unless replaced).
    void setDropActions(SidebarDrop::Actions actions);
    // Songs dropped on the sidebar row under the point (in the viewport): read off the GUI thread, then
    // given to the row's action. True when the row takes them.
    bool dropSongs(const QPoint& position, const QStringList& identifiers);
    // Plays the playlist of the sidebar key from its first song, its songs read off the GUI thread.
    void playPlaylist(const QString& key);
    void selectSectionTitled(const QString& title);
    // Reads playlists and folder sources again, off the GUI thread.
    void reloadSidebar();
    // The context menu of the sidebar row at the point (in the sidebar's viewport), shown; none for a row
    // without one, and for a playlist's, which is shown once its songs are read (`lastRowMenu`).
    QMenu* showRowMenu(const QPoint& position);
    QMenu* lastRowMenu() const;
    // A list or grid in a pane hands its key presses here first: letters and digits typed without
    // Control, Alt or Meta go to type-ahead. True when they were used.
    static bool handleKeyPress(QKeyEvent* event, QWidget* receiver);
    // The window's search overlay, when it has one: true when it was presented. Without it the Songs
    // list's own field takes the search.
    std::function<bool()> presentSearch;
    // The menu's Show/Hide Inspector: the column, and the window grown by its width while it shows.
    void toggleInspector();
    // The menu's Search: the window's search overlay, else the Songs list's own field.
    void openSearch();
    // The menu's Next and Previous Item (+1, -1): the focused list steps.
    void stepItem(int step);
    // Back by one pane in the stack shown; false when it has one pane only.
    bool goBack();

protected:
    // Escape that no pane or field used goes back one pane.
    void keyPressEvent(QKeyEvent* event) override;
    // Right in the sidebar moves the keyboard into the first pane.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void installRoutes();
    void followSelection();
    void followFocus();
    void selectionChanged(const SongList& songs);
    void applySidebarWidth(int width);
    void selectRow(int row);
    QWidget* makePane(const SidebarItem& item);
    // The sidebar's own keys: moving a row within its group, opening a row's menu.
    bool handleSidebarKey(const QKeyEvent* key);
    // A trusted device's menu from the running nearby layer; none without one.
    std::shared_ptr<VeskKitCore::Menu> peerMenu(const QString& fingerprint) const;
    // The library's item menu for the playlist, shown once its songs are read.
    void showPlaylistMenu(const QString& key, const QPoint& position);

    WindowServices services_;
    SidebarModel* model_;
    QListView* sidebar_;
    SidebarTopButtons* topButtons_;
    ResizerView* resizer_;
    PaneStacks* panes_;
    InspectorColumn* inspector_;
    UpNextColumn* upNext_;
    int grownWidth_ = 0; // the window's width after it grew for the inspector; 0: it did not
    int grownBy_ = 0;    // how much it grew (less than the column where the screen had no more room)
    SongList selectedSongs_;
    std::function<void(const SongList&)> forwardSelection_;
    std::unique_ptr<FocusNavigationManager> focus_;
    QMetaObject::Connection focusFollowing_;
    QString selectedKey_;
    SidebarModel::Place selectedPlace_; // where the selected row stood among its kind
    std::uint64_t sidebarToken_ = 0;
    QString pendingDestination_;
    bool readContentOnce_ = false;
    std::shared_ptr<SidebarPeerSource> peers_;
    SidebarDropTarget* drop_;
    QPointer<QMenu> shownRowMenu_;
};

} // namespace Tolva
