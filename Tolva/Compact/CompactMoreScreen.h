#pragma once

#include "Tolva/Window/SidebarModel.h"
#include "Tolva/Window/WindowServices.h"

#include "TolvaModel/Library/LibrarySection.h"
#include "TolvaUI/Text/LibraryNavigation.h"

#include "VeskKitCore/Notifications/NotificationCenter.h"

#include <QWidget>

#include <memory>
#include <vector>

class QListView;
class QMenu;

namespace Tolva {

class CompactMoreTopBar;

// The compact layout's last page: under the add-music, About and Settings panel, the user's connections
// (the nearby devices the nearby layer trusts, then the connected folders), then the library's further
// sections and its shown utility lists. A row opens its page through the screen's navigation delegate,
// by a click or Return; a utility list's menu hides it, a folder's shows it in the file manager (the menu
// key and Shift+F10 open it too). Read again when devices, folders or playlists change, the library off
// the GUI thread, the newest read only. GUI thread.
class CompactMoreScreen : public QWidget, public NavigationDelegating {
    Q_OBJECT
public:
    CompactMoreScreen(WindowServices services, std::vector<LibrarySection> sections, QWidget* parent = nullptr);
    ~CompactMoreScreen() override;

    // The rows for the sections and what was read, connections first.
    static std::vector<SidebarItem> itemsFor(const std::vector<LibrarySection>& sections, const SidebarContent& content);

    SidebarModel* model() const { return model_; }
    const std::vector<LibrarySection>& sections() const { return sections_; }
    QListView* list() const { return list_; }
    CompactMoreTopBar* topBar() const { return topBar_; }

    void reload();
    // Opens the row's page; nothing for a heading.
    void open(int row);
    // The row's menu, shown at the point of the list's viewport; none for a row without one.
    QMenu* showRowMenu(const QPoint& position);

    std::weak_ptr<NavigationDelegate> navigationDelegate() const override { return navigator_; }
    void setNavigationDelegate(std::weak_ptr<NavigationDelegate> delegate) override { navigator_ = std::move(delegate); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowServices services_;
    std::vector<LibrarySection> sections_;
    CompactMoreTopBar* topBar_;
    SidebarModel* model_;
    QListView* list_;
    std::weak_ptr<NavigationDelegate> navigator_;
    std::uint64_t readToken_ = 0;
    std::vector<VeskKitCore::NotificationObservation> observations_;
};

} // namespace Tolva
