#pragma once

#include "Tolva/Common/WindowServices.h"
#include "Tolva/Compact/MoreScreenRows.h"
#include "Tolva/Sidebar/SidebarModel.h"

#include "TolvaModel/Library/LibrarySection.h"
#include "TolvaUI/Text/LibraryNavigation.h"

#include <QWidget>

#include <memory>
#include <vector>

class QListView;
class QMenu;

namespace Tolva {

class CompactMoreTopBar;
class SidebarDropTarget;

// The compact layout's last page: under the add-music, About and Settings panel, the rows of
// MoreScreenRows. A row opens its page through the screen's navigation delegate, by a click or Return; the
// show-more row lists the rest of the featured section in place (or, for a long one, opens the section);
// the new-playlist row asks for a playlist. A device's menu changes its standing, a utility list's hides
// it, a folder's shows it in the file manager (the menu key and Shift+F10 open it too). User playlists and utility lists are put in order by
// dragging or Alt+Up/Down; songs dragged from the lists drop on devices, the liked songs, user playlists
// and the new-playlist row. Read again when devices, folders, playlists or the library change, off the GUI
// thread and as one snapshot, the newest read only. GUI thread.
class CompactMoreScreen : public QWidget, public NavigationDelegating {
    Q_OBJECT
public:
    CompactMoreScreen(WindowServices services, std::vector<LibrarySection> sections, QWidget* parent = nullptr);
    ~CompactMoreScreen() override;

    SidebarModel* model() const { return model_; }
    const std::vector<LibrarySection>& sections() const { return sections_; }
    QListView* list() const { return list_; }
    CompactMoreTopBar* topBar() const { return topBar_; }
    SidebarDropTarget* dropTarget() const { return drop_; }
    bool isExpanded() const { return expanded_; }

    void reload();
    // Shows the rows of `content` (what a reload reads), as they stand with the featured list's state.
    void present(MoreContent content);
    // Opens the row's page, or does the row's action; nothing for a heading.
    void open(int row);
    // The row's menu, shown at the point of the list's viewport; none for a row without one.
    QMenu* showRowMenu(const QPoint& position);

    std::weak_ptr<NavigationDelegate> navigationDelegate() const override { return navigator_; }
    void setNavigationDelegate(std::weak_ptr<NavigationDelegate> delegate) override { navigator_ = std::move(delegate); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void push(QWidget* page);
    // Plays the playlist of the key from its first song, its songs read off the GUI thread.
    void playPlaylist(const QString& key);
    void expandFeatured();
    void showFullFeaturedSection();
    QWidget* featuredPage(int index) const;

    WindowServices services_;
    std::vector<LibrarySection> sections_;
    CompactMoreTopBar* topBar_;
    SidebarModel* model_;
    QListView* list_;
    SidebarDropTarget* drop_;
    std::weak_ptr<NavigationDelegate> navigator_;
    MoreContent content_;
    // Once the featured list shows all its items it stays so.
    bool expanded_ = false;
    std::uint64_t readToken_ = 0;
};

} // namespace Tolva
