/*
 * Runs the compact layout: a row of tab pages with a bar at the bottom, and screens pushed over
 * them on the pane navigation stack. setServices points the services' routes back at this
 * controller, so a page made from them opens the next one through push, which first puts away the
 * search and the player. The first viewDidAppear builds the tabs through reloadTabs, so services
 * must be set before it to reach those pages. Signals from the page row keep the bar's indicator
 * and the window title in step.
 */
#include "Tolva/Compact/CompactContentViewController.h"

#include "Tolva/Compact/CompactLibraryBar.h"
#include "Tolva/Compact/CompactRoles.h"
#include "TolvaCore/Library/Presentation/LibrarySectionOrder.h"
#include "TolvaCore/Nearby/NearbyEvents.h"
#include "Tolva/Compact/CompactTabIndicator.h"
#include "Tolva/Compact/CompactTabPage.h"

#include "TolvaCore/Playback/Player/HybridPlayer.h"
#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Playlist.h"
#include "TolvaUI/Text/LibraryUI.h"

#include "VeskKit/Device/Device.h"
#include "VeskKit/Paging/PagedContainerViewController.h"
#include "VeskKit/Pane/PaneAttachments.h"
#include "VeskKit/Pane/PaneConfiguration.h"
#include "VeskKit/Pane/PaneNavigationController.h"
#include "VeskKit/Views/ButtonActions.h"
#include "VeskKit/Views/ContainerView.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Defaults/DefaultsEvents.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Notifications/ChangeSignal.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QEvent>
#include <QPainter>
#include <QToolButton>

#include <algorithm>

namespace Tolva {

namespace {

using VeskKitCore::Defaults;

bool boolDefault(const char* raw)
{
    return Defaults::boolFor(Defaults::Key(QString::fromLatin1(raw)));
}

// Three bullet characters, which reloadTabs shows on the bar as the last tab's label.
QString moreTitle()
{
    return QString(3, QChar(0x2022));
}

} // namespace

// Screens hold their navigation delegate weakly; this one outlives none of them needlessly and forwards
// to the controller while it lives.
class CompactContentViewController::Navigator : public NavigationDelegate {
public:
    explicit Navigator(CompactContentViewController* owner) : owner_(owner) {}
    void show(QWidget* screen) override { show(screen, {}, nullptr); }
    void show(QWidget* screen, const QVariant& value) override { show(screen, value, nullptr); }
    // The screen changes hands with this call: the controller pushes it, or it is deleted here
    // when the controller is gone. The value is not used; the origin tells push which tab belongs
    // beneath.
    void show(QWidget* screen, const QVariant&, QWidget* origin) override
    {
        if (owner_)
            owner_->push(screen, origin);
        else
            delete screen;
    }
    void showArtist(const ArtistPtr& artist) override
    {
        if (owner_)
            owner_->showArtist(artist);
    }
    void showAlbum(const AlbumPtr& album) override { showAlbum(album, {}); }
    void showAlbum(const AlbumPtr& album, const QImage& artwork) override
    {
        if (owner_)
            owner_->showAlbum(album, artwork);
    }

private:
    QPointer<CompactContentViewController> owner_;
};

CompactContentViewController::CompactContentViewController(QWidget* parent)
    : QWidget(parent), navigator_(std::make_shared<Navigator>(this))
{
    // Comes first so that services_ points at a record from the start. reloadTabs and the show
    // methods dereference it without a test.
    setServices({});
    setObjectName(QStringLiteral("CompactContentViewController"));
    setAutoFillBackground(true);
    tabsContainer_ = new VeskKit::ContainerView(this);
    tabsContainer_->setAutoFillBackground(true);
    paged_ = new VeskKit::PagedContainerViewController;
    paged_->setPreservesContentInsets(true);
    tabsContainer_->setContent(paged_);

    topBarBlurView_ = new QWidget(this);
    // The two shades are plain widgets drawn by eventFilter when their paint events arrive. Mouse
    // presses pass through them to the page below.
    topBarBlurView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    topBarBlurView_->installEventFilter(this);
    topNavBar_ = new CompactLibraryBar(this);
    topNavBar_->hide();
    bottomBackground_ = new QWidget(this);
    bottomBackground_->setAttribute(Qt::WA_TransparentForMouseEvents);
    bottomBackground_->installEventFilter(this);
    bottomNavBar_ = new CompactLibraryBar(this);

    connect(paged_, &VeskKit::PagedContainerViewController::didScroll, this,
            [this](double position) { pagedContainerDidScroll(position); });
    connect(paged_, &VeskKit::PagedContainerViewController::didChangePage, this,
            [this](int) { pagedContainerDidChangePage(); });

    VeskKitCore::DefaultsEvents::follow(this, {DefaultsKey::librarySectionOrder()},
                                        [this](const Defaults::Key&) { sectionOrderChanged(); });
    connect(&LibraryUI::changes(), &VeskKitCore::ChangeSignal::changed, this, [this] { libraryUIChanged(); });

    // The bottom stops of the fades; their colours follow the theme.
    bottomDimStops_ = {{0.0, QColor::fromRgbF(0, 0, 0, 0)}, {0.7, QColor::fromRgbF(0, 0, 0, 0.15f)}};
}

CompactContentViewController::~CompactContentViewController() = default;

// Takes the record by value and overwrites five of its routes, whatever the caller put there. Tabs
// already built are not rebuilt here, while the shuffle button reads services_ at each press and
// so uses the new record.
void CompactContentViewController::setServices(WindowServices services)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (!services.inBackground)
        services.inBackground = &VeskKitCore::inBackground;
    // A page opened from a compact screen goes onto this layout's stack, made by the same factories.
    QPointer<CompactContentViewController> self(this);
    // Wraps an action so that a route called after the controller is gone does nothing. Pages may
    // hold copies of the routes for longer than this object lives.
    const auto with = [self](auto act) {
        return [self, act](const auto& what) {
            if (self)
                act(*self, what);
        };
    };
    services.routes.openAlbum = with([](CompactContentViewController& c, const AlbumPtr& album) { c.showAlbum(album); });
    services.routes.openArtist = with([](CompactContentViewController& c, const ArtistPtr& artist) { c.showArtist(artist); });
    services.routes.openCollection = with([](CompactContentViewController& c, const PlaylistPtr& list) { c.showCollection(list); });
    services.routes.openPlaylist = with([](CompactContentViewController& c, const QString& id) { c.showPlaylist(id); });
    // Not made with the wrapper above, because the route owns the page it is given and has to
    // delete it when there is no controller to take it.
    services.routes.push = [self](QWidget* page) {
        if (self)
            self->push(page);
        else
            delete page;
    };
    services.routes.pop = [self](QWidget* page) {
        auto* navigation = self ? VeskKit::paneNavigationController(self) : nullptr;
        // The search starts at 1, so the root pane with the tabs can't be popped. A page that is
        // not on the stack, or a null one, changes nothing.
        for (int i = 1; navigation && page && i < navigation->paneCount(); ++i)
            if (navigation->viewController(i) == page) {
                navigation->removePanes(i - 1, true);
                return;
            }
    };
    services_ = std::make_shared<WindowServices>(std::move(services));
    // The badge follows the devices near and their standing, on the turn after each change.
    nearbyFollow_ = std::make_unique<QObject>();
    Multipeer::followNextTurn(services_->nearbyEvents, {&Multipeer::NearbyEvents::peerListChanged, &Multipeer::NearbyEvents::peerStatusChanged},
                              nearbyFollow_.get(), [this] { updateMultipeer(); });
}

// The delegate is no QObject pointer that could clear itself, so a lifetime object goes with it.
// Both are tested before each use, and a null in either place turns the search off for this
// layout.
void CompactContentViewController::setSearchInvocationDelegate(SearchInvocationDelegate* delegate, QObject* lifetime)
{
    search_ = delegate;
    searchLifetime_ = lifetime;
}

void CompactContentViewController::setPlayerViewInvocationDelegate(PlayerViewInvocationDelegate* delegate, QObject* lifetime)
{
    player_ = delegate;
    playerLifetime_ = lifetime;
}

// Keeps the row's order. reloadTabs fills the row with CompactTabPage objects only, so an index in
// this list is also a page index in paged_, which selectSection relies on.
std::vector<CompactTabPage*> CompactContentViewController::pages() const
{
    std::vector<CompactTabPage*> list;
    for (QWidget* controller : paged_->controllers())
        if (auto* page = qobject_cast<CompactTabPage*>(controller))
            list.push_back(page);
    return list;
}

// The navigation bar is hidden at every appearance, while the tabs and bars are set up at the
// first one only.
void CompactContentViewController::viewDidAppear(bool)
{
    if (auto* configuration = VeskKit::paneConfiguration(this)) {
        configuration->setNavigationBarHidden(true);
        configuration->setShowsNavigationBarBackground(false);
    }
    if (!isFirstAppear_)
        return;
    reloadTabs();
    // Goes before the two updates below: it lays out the bar, whose height becomes the scroll
    // inset, and sets the mask insets that the indicator's width is computed from.
    updateBars();
    updateScrollInsets();
    updateTabIndicatorWidth();
    themeDidChange();
    isFirstAppear_ = false;
}

// Builds the tabs in the order home (when enabled), shown sections, More. More is added in every
// case, so the row is never empty and its last page is More.
void CompactContentViewController::reloadTabs()
{
    std::vector<QWidget*> screens;
    for (LibrarySection section : LibrarySectionOrder::shownSections())
        screens.push_back(CompactScreens::section(section, *services_));
    QWidget* more = CompactScreens::more(LibrarySectionOrder::moreSections(), *services_);
    screens.push_back(more);
    const bool hello = boolDefault("helloEnabled");
    int initial = 0;
    // Home takes index 0 and moves the sections up by one. With home enabled but not chosen as the
    // start, the initial index is therefore 1, the page right after it.
    if (hello) {
        screens.insert(screens.begin(), CompactScreens::home(*services_));
        initial = boolDefault("startOnHello") ? 0 : 1;
    }
    paged_->setInitialPageIndex(initial);

    std::vector<QWidget*> pages;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        // Set on the bare screen, before the page wraps it. Screens that don't take a delegate are
        // skipped.
        if (auto* delegating = dynamic_cast<NavigationDelegating*>(screens[i]))
            delegating->setNavigationDelegate(navigator_);
        // The flag is true for all pages but the initial one and leaves their screens waiting.
        // With four pages and initial index 1, pages 0, 2 and 3 wait until
        // installPendingChildViews runs.
        pages.push_back(new CompactTabPage(screens[i], int(i) != initial));
    }
    // Placing the row on its first page is no scroll by the user: the other pages keep waiting.
    reloading_ = true;
    paged_->setControllers(pages);
    reloading_ = false;

    QPointer<CompactContentViewController> self(this);
    // The waiting screens are put in after a second and a half even if the user touches nothing.
    // An earlier scroll or tab choice does it sooner.
    VeskKitCore::delay(1.5, [self] {
        if (self)
            self->installPendingChildViews();
    });
    updateScrollInsets();

    std::vector<QString> titles = paged_->titles();
    // Holds when no section is shown: one title without home, two with it. More then stands for
    // the whole library and is called so on the bar, the screen and the page. With three sections
    // there are four titles, and only the bar's last label turns into bullets.
    if (titles.size() == 1 || (hello && titles.size() == 2)) {
        // The only section-like tab is the whole library.
        const QString library = VeskKitCore::localizedString(QStringLiteral("Library"), QStringLiteral("Settings"));
        titles.back() = library;
        more->setWindowTitle(library);
        pages.back()->setWindowTitle(library);
    } else if (titles.size() >= 2) {
        titles.back() = moreTitle();
    }
    const QStringList list(titles.begin(), titles.end());
    topNavBar_->tabIndicator()->setTitles(list);
    bottomNavBar_->tabIndicator()->setTitles(list);
    selectBottomIndicator();
    updateTabIndicatorWidth();
}

void CompactContentViewController::selectBottomIndicator()
{
    CompactTabIndicator* indicator = bottomNavBar_->tabIndicator();
    const int page = paged_->currentPageIndex();
    // The look of the library can change before the tabs exist, and libraryUIChanged then comes
    // here with no titles on the bar, so the index is checked first.
    if (page < 0 || page >= indicator->titles().size())
        return;
    indicator->setSelectedIndex(page);
    indicator->updateSelectionMask(page, true);
}

void CompactContentViewController::updateBars()
{
    topNavBar_->hide();
    bottomNavBar_->show();
    bottomBackground_->show();
    // The distance from the window's lower edge to the bar. A content inset of 8 with a safe area
    // of 34 gives 42, which layoutChildren applies at the end of this method.
    bottomBarBottomInset_ = LibraryUI::current().bottomContentInset + VeskKit::Device::safeAreaInsets().bottom;
    CompactTabIndicator* indicator = bottomNavBar_->tabIndicator();
    indicator->setSelectionMaskInsets({3, -3, 3, -3});
    indicator->updateSelectionMask(indicator->selectedIndex(), false);
    QPointer<CompactContentViewController> self(this);
    indicator->didSelect = [self](int index, bool byTap) {
        if (self)
            self->tabIndicatorDidSelect(index, byTap);
    };
    VeskKit::setTapAction(bottomNavBar_->leftButton(), [self](QAbstractButton&) {
        if (self && self->search_ && self->searchLifetime_)
            self->search_->presentSearch();
    });
    // The player is held weakly and locked at each press; once it is gone the button does nothing.
    VeskKit::setTapAction(bottomNavBar_->rightButton(), [self](QAbstractButton&) {
        if (const auto player = self ? self->services_->player.lock() : nullptr)
            player->shufflePlayAll(nullptr, false);
    });
    layoutChildren();
}

// The row and each page get the same inset, so that the end of a list can be scrolled clear of the
// bar. It has to run again after the pages are replaced, since new pages start without it.
void CompactContentViewController::updateScrollInsets()
{
    const VeskKitCore::EdgeInsets insets{0, 0, double(bottomNavBar_->height()), 0};
    paged_->setScrollInsets(insets);
    for (CompactTabPage* page : pages())
        page->setScrollInsets(insets);
}

void CompactContentViewController::updateTabIndicatorWidth()
{
    CompactTabIndicator* indicator = bottomNavBar_->tabIndicator();
    // A negative leading inset widens the result. With labels 200 wide and a leading inset of -3,
    // this gives 206 and the next line asks for 212. In a window 300 wide the limit is 198, so the
    // indicator gets 198.
    const double labels = indicator->labelContainerWidth() - 2.0 * indicator->selectionMaskInsets().leading;
    bottomNavBar_->setTabIndicatorWidth(std::min(double(width()) - 102.0, labels + 6.0));
}

void CompactContentViewController::themeDidChange()
{
    const Theme theme = Theme::current();
    const Theme::Color& colors = theme.colors;
    for (QWidget* widget : {static_cast<QWidget*>(this), static_cast<QWidget*>(tabsContainer_), static_cast<QWidget*>(paged_)}) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, colors.contentBackground);
        widget->setPalette(palette);
        widget->setAutoFillBackground(true);
    }
    // Dark themes tint the bar with a text colour, the stronger one under high contrast; light
    // themes use the program's tint.
    const QColor tint = theme.isDark() ? (theme.isHighContrast() ? colors.text.primary : colors.text.secondary)
                                       : Theme::tintColor();
    bottomNavBar_->setTintColor(tint);
    bottomNavBar_->themeDidChange();
    bottomDimStops_ = {{0.0, QColor::fromRgbF(0, 0, 0, 0)},
                       {0.7, QColor::fromRgbF(0, 0, 0, theme.isDark() ? 0.5f : 0.15f)}};
    // The page and the screen it hosts are asked separately, as either may follow the theme
    // without the other.
    for (QWidget* controller : paged_->controllers()) {
        if (auto* themable = dynamic_cast<Themable*>(controller))
            themable->themeDidChange();
        if (auto* page = qobject_cast<CompactTabPage*>(controller))
            if (auto* themable = dynamic_cast<Themable*>(page->hosted()))
                themable->themeDidChange();
    }
    // The top fade reaches a third further down than the status bar: a bar of 24 gives 31.92,
    // which layoutChildren cuts to 31. Its stops below run from 0.84 opacity at the top to
    // nothing.
    topBarBlurViewBottom_ = VeskKit::Device::statusBarHeight() * 1.33;
    dimStops_.clear();
    const std::array<std::pair<double, double>, 6> stops{
        {{0.0, 0.84}, {0.33, 0.72}, {0.66, 0.32}, {0.82, 0.14}, {0.92, 0.05}, {1.0, 0.0}}};
    for (const auto& [location, alpha] : stops) {
        QColor color = colors.contentBackground;
        color.setAlphaF(float(alpha));
        dimStops_.push_back({location, color});
    }
    layoutChildren();
    update();
}

// Hands the continuation to the player's delegate, or runs it at once when there is none. An empty
// continuation is allowed and is used just to collapse the player.
void CompactContentViewController::collapsePlayerThen(std::function<void()> then)
{
    if (player_ && playerLifetime_)
        player_->collapsePlayer(std::move(then));
    else if (then)
        then();
}

// Takes ownership of the screen. The order is tab, search, player, then the push itself, which
// waits in the continuation until the player's delegate calls it.
void CompactContentViewController::push(QWidget* screen, QWidget* source)
{
    if (!screen)
        return;
    // Brings the tab the screen was opened from to the front without animation, so going back
    // lands there. The source may be the page or the screen it hosts.
    if (source) {
        const auto& controllers = paged_->controllers();
        for (std::size_t i = 0; i < controllers.size(); ++i) {
            auto* page = qobject_cast<CompactTabPage*>(controllers[i]);
            if (controllers[i] == source || (page && page->hosted() == source))
                paged_->scrollToPage(int(i), false);
        }
    }
    if (search_ && searchLifetime_ && search_->isSearchShowing())
        search_->dismissSearch();
    QPointer<CompactContentViewController> self(this);
    // The continuation may run later, when the screen or this controller has been deleted, so both
    // are held by guarded pointers. A screen that survives but finds no navigation stack is
    // deleted there.
    QPointer<QWidget> pending(screen);
    collapsePlayerThen([self, pending] {
        if (!pending)
            return;
        auto* navigation = self ? VeskKit::paneNavigationController(self) : nullptr;
        if (navigation)
            navigation->pushViewController(pending, true);
        else
            delete pending.data();
    });
}

// Returns true when the entity's page is already in front, and then just collapses the player; on
// false the caller builds and pushes a new page. With album A in front, a request for album B
// returns false.
bool CompactContentViewController::showExistingPage(CompactScreenKind kind, const MediaEntityPtr& entity)
{
    auto* navigation = VeskKit::paneNavigationController(this);
    if (!navigation || !entity)
        return false;
    // Records of deleted pages go first. This keeps the list short and stops a null candidate from
    // matching a record whose page has become null.
    std::erase_if(entityPages_, [](const OpenedPage& opened) { return !opened.page; });
    for (QWidget* candidate : {navigation->topViewController(), navigation->activePaneController()}) {
        const auto found = std::find_if(entityPages_.begin(), entityPages_.end(),
                                        [candidate](const OpenedPage& opened) { return opened.page == candidate; });
        if (found == entityPages_.end() || found->kind != kind)
            continue;
        // The top screen that is a page of this kind decides; otherwise the active pane's.
        if (!found->entity || !found->entity->isEqual(entity.get()))
            return false;
        collapsePlayerThen({});
        return true;
    }
    return false;
}

// The record is what lets showExistingPage recognise the page later. It is made before the push,
// which may complete at once.
void CompactContentViewController::pushEntityPage(CompactScreenKind kind, const MediaEntityPtr& entity, QWidget* page)
{
    entityPages_.push_back({page, kind, entity});
    push(page);
}

void CompactContentViewController::showArtist(const ArtistPtr& artist)
{
    if (!artist || showExistingPage(CompactScreenKind::artist, artist))
        return;
    pushEntityPage(CompactScreenKind::artist, artist, CompactScreens::artist(artist, *services_));
}

void CompactContentViewController::showAlbum(const AlbumPtr& album, const QImage&)
{
    if (!album || showExistingPage(CompactScreenKind::album, album))
        return;
    pushEntityPage(CompactScreenKind::album, album, CompactScreens::album(album, *services_));
}

void CompactContentViewController::showCollection(const PlaylistPtr& collection)
{
    if (!collection || showExistingPage(CompactScreenKind::collection, collection))
        return;
    pushEntityPage(CompactScreenKind::collection, collection, CompactScreens::collection(collection, *services_));
}

// Does nothing without a playlist factory. The page is not recorded, so showExistingPage does not
// look for playlists opened this way.
void CompactContentViewController::showPlaylist(const QString& playlistId)
{
    const PageFactories* pages = services_->pages.get();
    if (pages && pages->playlist)
        push(pages->playlist(playlistId, *services_));
}

// Puts in the screens that are still waiting. The insets reached their pages while nothing was
// hosted, so they are set once more for the screen just installed; pages that had theirs already
// are left alone.
void CompactContentViewController::installPendingChildViews()
{
    for (CompactTabPage* page : pages()) {
        if (!page->installHostedView())
            continue;
        page->setScrollInsets(page->scrollInsets());
    }
}

// Installs the waiting screens before the scroll, so that no blank page slides in. The tap flag
// then goes along with each later scroll position until a page change clears it.
void CompactContentViewController::tabIndicatorDidSelect(int index, bool byTap)
{
    updateScrollInsets();
    installPendingChildViews();
    paged_->scrollToPage(index, Defaults::boolFor(DefaultsKey::enableTabScrollTransition()));
    didTapItem_ = byTap;
}

void CompactContentViewController::selectSection(LibrarySection section)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // The section itself shows, not a page opened over the tabs before.
    if (auto* navigation = VeskKit::paneNavigationController(this))
        navigation->popToRoot(false);
    // Tabs are found by the name stored on their hosted screen and not by position, because home
    // and the user's section order shift the indexes.
    const QString name = rawValue(section);
    const std::vector<CompactTabPage*> tabs = pages();
    for (std::size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i]->hosted() && tabs[i]->hosted()->property(CompactScreens::screenNameProperty).toString() == name) {
            tabIndicatorDidSelect(int(i), false);
            return;
        }
    // A section under More opens as a page of its own.
    push(CompactScreens::section(section, *services_));
}

void CompactContentViewController::pagedContainerDidScroll(double position)
{
    // Without this return, the positions reported while reloadTabs fills the row would install all
    // the waiting screens at once.
    if (reloading_)
        return;
    installPendingChildViews();
    bottomNavBar_->tabIndicator()->updateSelectionMask(position, didTapItem_);
}

// The window takes the current page's title, which is why reloadTabs also renames the More page
// and not just its label on the bar.
void CompactContentViewController::pagedContainerDidChangePage()
{
    QWidget* current = paged_->currentController();
    setWindowTitle(current ? current->windowTitle() : QString());
    bottomNavBar_->tabIndicator()->setSelectedIndex(paged_->currentPageIndex());
    didTapItem_ = false;
}

void CompactContentViewController::sectionOrderChanged()
{
    reloadTabs();
    installPendingChildViews();
    // The reload put the row on its initial page; this moves it to the last one, More, without
    // animation. The waiting screens were installed just before, so More is not blank.
    paged_->scrollToPage(std::max(0, int(paged_->controllers().size()) - 1), false);
}

// Repeats the first appearance's set-up without rebuilding the tabs, so the current page and the
// screens' state stay as they are.
void CompactContentViewController::libraryUIChanged()
{
    updateBars();
    updateScrollInsets();
    updateTabIndicatorWidth();
    themeDidChange();
    selectBottomIndicator();
}

void CompactContentViewController::updateMultipeer()
{
    CompactTabIndicator* indicator = bottomNavBar_->tabIndicator();
    // An unset callback counts as no devices and clears the badge.
    indicator->shouldBadgeMore = hasDiscoveredPeers && hasDiscoveredPeers();
    indicator->updateBadge();
}

void CompactContentViewController::layoutChildren()
{
    const QRect bounds = rect();
    tabsContainer_->setGeometry(bounds);
    topBarBlurView_->setGeometry(0, 0, bounds.width(), int(topBarBlurViewBottom_));
    const int barHeight = CompactLibraryBar::barHeight;
    // In a window 800 high with an inset of 42 and a bar 50 high, the bar starts at 708. The shade
    // then starts at 684 and is 116 high, so it ends exactly at the lower edge.
    const int barTop = bounds.height() - int(bottomBarBottomInset_) - barHeight;
    bottomNavBar_->setGeometry(0, barTop, bounds.width(), barHeight);
    // The shade reaches 24 points above the bar.
    bottomBackground_->setGeometry(0, barTop - 24, bounds.width(), bounds.height() - barTop + 24);
    // The order of the raises matters: the bar has to come after its shade, or the shade would
    // darken it.
    bottomBackground_->raise();
    bottomNavBar_->raise();
    topBarBlurView_->raise();
}

void CompactContentViewController::resizeEvent(QResizeEvent*)
{
    layoutChildren();
    updateTabIndicatorWidth();
}

// endY is the part of the height the gradient spans. With 0.7 on a host 100 high it ends at 70, so
// a stop at 0.7 falls at 49, and the last colour fills the rest. Empty stops, as before the first
// theme update, draw nothing.
void CompactContentViewController::paintGradient(QWidget* host, const QGradientStops& stops, double endY)
{
    if (stops.isEmpty() || host->height() <= 0)
        return;
    QPainter painter(host);
    QLinearGradient gradient(0, 0, 0, endY * host->height());
    gradient.setStops(stops);
    painter.fillRect(host->rect(), gradient);
}

bool CompactContentViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint) {
        if (watched == topBarBlurView_)
            paintGradient(topBarBlurView_, dimStops_, 1.0);
        else if (watched == bottomBackground_)
            paintGradient(bottomBackground_, bottomDimStops_, 0.7);
    }
    // The event is passed on and not consumed; a plain widget's own painting adds nothing over the
    // gradient.
    return QWidget::eventFilter(watched, event);
}

} // namespace Tolva
