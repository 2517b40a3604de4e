#pragma once

#include "Tolva/Common/WindowServices.h"
#include "Tolva/Compact/CompactScreens.h"
#include "TolvaUI/Text/LibraryNavigation.h"
#include "TolvaUI/Theme/Theme.h"

#include <QGradientStops>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace VeskKit {
class ContainerView;
class PagedContainerViewController;
} // namespace VeskKit

namespace Tolva {

class CompactLibraryBar;
class CompactTabPage;
class SearchInvocationDelegate;

// The library root of the compact layout: the library as horizontally paged tabs (the home page when
// "helloEnabled", the sections shown as tabs, then More), a bottom bar with the tab indicator, search and
// shuffle all, and fades under the top edge and above the bar. Pages it is asked to open are pushed onto
// the pane navigation that hosts it, after the player has collapsed. GUI thread only.
class CompactContentViewController : public QWidget, public Themable {
    Q_OBJECT
public:
    explicit CompactContentViewController(QWidget* parent = nullptr);
    ~CompactContentViewController() override;

    // Set by the holder before the first appearance; each with the object whose life bounds it.
    void setSearchInvocationDelegate(SearchInvocationDelegate* delegate, QObject* lifetime);
    void setPlayerViewInvocationDelegate(PlayerViewInvocationDelegate* delegate, QObject* lifetime);
    // Whether the nearby-device manager has discovered peers (none on this build until it lands).
    std::function<bool()> hasDiscoveredPeers;
    // The window's services: its typed page factories make every screen here, and the routes the screens
    // are handed open pages on this layout's stack. Set before the first appearance; none: placeholders.
    void setServices(WindowServices services);
    const WindowServices& services() const { return *services_; }

    // The navigation requests of the screens in the tabs and of the player.
    std::shared_ptr<NavigationDelegate> navigationDelegate() const { return navigator_; }

    VeskKit::PagedContainerViewController* pagedContainerController() const { return paged_; }
    CompactLibraryBar* topNavBar() const { return topNavBar_; }
    CompactLibraryBar* bottomNavBar() const { return bottomNavBar_; }
    QWidget* bottomNavBarBackgroundContainer() const { return bottomBackground_; }
    QWidget* topBarBlurView() const { return topBarBlurView_; }
    const QGradientStops& dimStops() const { return dimStops_; }
    const QGradientStops& bottomDimStops() const { return bottomDimStops_; }
    double bottomBarBottomInset() const { return bottomBarBottomInset_; }
    bool isFirstAppear() const { return isFirstAppear_; }
    bool didTapItem() const { return didTapItem_; }
    std::vector<CompactTabPage*> pages() const;
    // The Go menu's sections: the section's tab comes forward, over any page opened before; a section
    // under More opens as a page.
    void selectSection(LibrarySection section);

    void reloadTabs();
    void updateBars();
    void updateScrollInsets();
    void updateTabIndicatorWidth();
    void themeDidChange() override;
    void showArtist(const ArtistPtr& artist);
    void showAlbum(const AlbumPtr& album, const QImage& artwork = {});
    // A genre, composer or year, or a playlist.
    void showCollection(const PlaylistPtr& collection);
    void showPlaylist(const QString& playlistId);
    void installPendingChildViews();
    // Opens a page: to the source's tab first, the search overlay away, the player collapsed, then pushed.
    void push(QWidget* screen, QWidget* source = nullptr);

    void tabIndicatorDidSelect(int index, bool byTap);
    void updateMultipeer();

    // Appearance hooks, called by the pane that hosts this screen.
    Q_INVOKABLE void viewDidAppear(bool animated);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Navigator;
    void pagedContainerDidScroll(double position);
    void pagedContainerDidChangePage();
    void sectionOrderChanged();
    void libraryUIChanged();
    void selectBottomIndicator();
    void layoutChildren();
    void collapsePlayerThen(std::function<void()> then);
    // Whether the page on top (else the active one) already shows the entity: then it stays.
    bool showExistingPage(CompactScreenKind kind, const MediaEntityPtr& entity);
    void pushEntityPage(CompactScreenKind kind, const MediaEntityPtr& entity, QWidget* page);
    void paintGradient(QWidget* host, const QGradientStops& stops, double endY);

    VeskKit::ContainerView* tabsContainer_ = nullptr;
    CompactLibraryBar* topNavBar_ = nullptr;
    QWidget* topBarBlurView_ = nullptr;
    double topBarBlurViewBottom_ = 0.0;
    CompactLibraryBar* bottomNavBar_ = nullptr;
    QWidget* bottomBackground_ = nullptr;
    double bottomBarBottomInset_ = 0.0;
    VeskKit::PagedContainerViewController* paged_ = nullptr;
    QGradientStops dimStops_;
    QGradientStops bottomDimStops_;
    bool isFirstAppear_ = true;
    bool didTapItem_ = false;
    bool reloading_ = false;

    SearchInvocationDelegate* search_ = nullptr;
    QPointer<QObject> searchLifetime_;
    PlayerViewInvocationDelegate* player_ = nullptr;
    QPointer<QObject> playerLifetime_;
    std::shared_ptr<NavigationDelegate> navigator_;
    std::shared_ptr<WindowServices> services_;
    // The entity pages pushed from here, so that opening one already shown keeps it.
    struct OpenedPage {
        QPointer<QWidget> page;
        CompactScreenKind kind;
        MediaEntityPtr entity;
    };
    std::vector<OpenedPage> entityPages_;
    std::unique_ptr<QObject> nearbyFollow_; // the context of the nearby events' connections, made again with the services
};

} // namespace Tolva
