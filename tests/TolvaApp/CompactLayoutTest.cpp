// The compact layout: tabs follow the settings and section order, pages wait for their screens, bars fit.
#include "Tolva/Compact/CompactContentViewController.h"
#include "Tolva/Compact/CompactLibraryBar.h"
#include "Tolva/Compact/CompactMoreScreen.h"
#include "Tolva/Compact/CompactPlayerScreen.h"
#include "Tolva/Compact/CompactRoles.h"
#include "Tolva/Compact/CompactScreens.h"
#include "TolvaCore/Library/Presentation/LibrarySectionOrder.h"
#include "TolvaCore/Nearby/NearbyEvents.h"
#include "Tolva/Compact/CompactTabIndicator.h"
#include "Tolva/Compact/CompactTabPage.h"
#include "Tolva/Compact/CompactTolvaController.h"
#include "Tolva/Compact/WindowLayoutSwitch.h"

#include "Platform/Audio/RecordingAudioOutput.h"
#include "Support/EventLoop.h"
#include "Support/TemporaryHome.h"
#include "TolvaCore/Playback/PlaybackTestSupport.h"
#include "TolvaCore/Playback/Player/HybridPlayer.h"
#include "TolvaCore/Playback/Queue/Queue.h"
#include "Support/VirtualTime.h"

#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaUI/Text/LibraryUI.h"

#include "VeskKit/Bar/PaneNavigationBar.h"
#include "VeskKit/Modal/ModalViewControllers.h"
#include "VeskKit/Pane/PaneWrapperViewController.h"
#include "VeskKit/Motion/Animator.h"
#include "VeskKit/Paging/PagedContainerViewController.h"
#include "VeskKit/Pane/PaneNavigationController.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QAbstractScrollArea>
#include <QScrollArea>
#include <QAction>
#include <QWheelEvent>
#include <QListView>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace Tolva;
using VeskKitCore::Defaults;

// The title drawn for the last tab, More: three bullet characters. Its accessible name is the word
// itself.
const QString bullets = QString(3, QChar(0x2022));

// Writes no hidden list, so the default for it applies and composers stay hidden.
void setSectionOrder(const QStringList& shown, const QStringList& more)
{
    Defaults::Dictionary order;
    order.insert(DefaultsKey::librarySectionOrderShown(), shown);
    order.insert(DefaultsKey::librarySectionOrderMore(), more);
    Defaults::setDictionary(order, DefaultsKey::librarySectionOrder());
}

void setBool(const char* key, bool value)
{
    Defaults::setBool(value, Defaults::Key(QString::fromLatin1(key)));
}

// Stands in for the search. The counters tell how often it was called, while the flag follows the
// last call; a test may set the flag itself to start with the search open.
class FakeSearch : public QObject, public SearchInvocationDelegate {
public:
    bool showing = false;
    int presented = 0;
    int dismissed = 0;
    bool isSearchShowing() const override { return showing; }
    void presentSearch() override
    {
        ++presented;
        showing = true;
    }
    void dismissSearch() override
    {
        ++dismissed;
        showing = false;
    }
};

class CompactLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // At 0 an animation ends at once, so positions can be checked right after a change. The
        // scale is global, which is why TearDown() puts back 1.0.
        VeskKit::setAnimationDurationScale(0.0);
        // Also global. Setting it before each test undoes a size class that an earlier test of
        // this fixture left behind.
        LibraryUI::setCurrent(LibraryUI::forSizeClass(LibraryUI::SizeClass::compact));
    }
    void TearDown() override { VeskKit::setAnimationDurationScale(1.0); }

    // A compact root as the window shows it, both children embedded.
    std::unique_ptr<CompactTolvaController> makeRoot()
    {
        // Settings that decide the first tabs must be written before this is called. Handling the
        // events after show() gives the widgets their real sizes, which the geometry checks need.
        // The search belongs to the fixture, so it outlives the root that a test holds.
        auto root = std::make_unique<CompactTolvaController>();
        root->setSearchInvocationDelegate(&search, &search);
        root->resize(400, 800);
        root->show();
        QApplication::processEvents();
        return root;
    }
    static QStringList titles(CompactContentViewController* content)
    {
        return content->bottomNavBar()->tabIndicator()->titles();
    }

    TestSupport::TemporaryHome home;
    TestSupport::VirtualTime time;
    Multipeer::NearbyEvents nearby;
    FakeSearch search;
};

// The name becomes part of the test's name, where GoogleTest allows only letters, digits and
// underscores and wants each one unique.
struct TabsCase {
    const char* name;
    bool hello;
    bool startOnHello;
    QStringList shown;
    QStringList titles;
    int initialPage;
};

// GoogleTest finds this by its name and uses it to show a parameter by its case name and not as
// raw bytes.
void PrintTo(const TabsCase& c, std::ostream* os)
{
    *os << c.name;
}


class CompactTabsTest : public CompactLayoutTest, public ::testing::WithParamInterface<TabsCase> {};

TEST_P(CompactTabsTest, TabsFollowTheHomeSettingAndTheSectionOrder)
{
    const TabsCase& c = GetParam();
    setBool("helloEnabled", c.hello);
    setBool("startOnHello", c.startOnHello);
    // More always gets one section here, so a case without the bullets shows that the tab was left
    // out and not that it was empty.
    setSectionOrder(c.shown, {QStringLiteral("Playlists")});
    auto root = makeRoot();
    CompactContentViewController* content = root->libraryRootController();
    EXPECT_EQ(titles(content), c.titles);
    // The hidden top bar must carry the same titles as the visible one.
    EXPECT_EQ(content->topNavBar()->tabIndicator()->titles(), c.titles);
    EXPECT_EQ(content->pagedContainerController()->currentPageIndex(), c.initialPage);
    EXPECT_EQ(content->bottomNavBar()->tabIndicator()->selectedIndex(), c.initialPage);
    EXPECT_FALSE(content->topNavBar()->isVisible());
    EXPECT_TRUE(content->bottomNavBar()->isVisible());
}

// With Home switched on, the page at index 0 is Home, and the layout opens on index 1 unless it is
// set to start on Home. With no section shown, a single Library tab takes the place of both the
// sections and More.
INSTANTIATE_TEST_SUITE_P(
    Settings, CompactTabsTest,
    ::testing::Values(TabsCase{"homeAndThreeSections", true, false, {"Artists", "Albums", "Songs"},
                               {"Home", "Artists", "Albums", "Songs", bullets}, 1},
                      TabsCase{"startOnHome", true, true, {"Songs"}, {"Home", "Songs", bullets}, 0},
                      TabsCase{"noHomeTwoSections", false, false, {"Genres", "Years"}, {"Genres", "Years", bullets}, 0},
                      TabsCase{"onlyTheLibrary", false, false, {}, {"Library"}, 0},
                      TabsCase{"homeAndTheLibrary", true, false, {}, {"Home", "Library"}, 1},
                      // Names written by a newer version are passed over.
                      TabsCase{"unknownSection", false, false, {"Podcasts", "Albums"}, {"Albums", bullets}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CompactLayoutTest, SectionOrderFillsMoreWithWhatNoGroupPlaces)
{
    Defaults::Dictionary order;
    order.insert(DefaultsKey::librarySectionOrderShown(), QStringList{"Songs"});
    order.insert(DefaultsKey::librarySectionOrderMore(), QStringList{});
    order.insert(DefaultsKey::librarySectionOrderHidden(), 7); // not a list: the default, composers
    Defaults::setDictionary(order, DefaultsKey::librarySectionOrder());
    const std::vector<LibrarySection> more{LibrarySection::artists, LibrarySection::albums, LibrarySection::playlists,
                                           LibrarySection::genres, LibrarySection::years};
    // Songs are shown and the composers hidden, so the five remaining sections all land in More,
    // in their default order.
    EXPECT_EQ(LibrarySectionOrder::moreSections(), more);
    // An empty dictionary gives the default for each list, here artists, albums and songs as tabs.
    Defaults::setDictionary({}, DefaultsKey::librarySectionOrder());
    const std::vector<LibrarySection> shown{LibrarySection::artists, LibrarySection::albums, LibrarySection::songs};
    EXPECT_EQ(LibrarySectionOrder::shownSections(), shown);
}

TEST_F(CompactLayoutTest, ChangingTheSectionOrderRebuildsTheTabsAndShowsMore)
{
    setBool("helloEnabled", false);
    setSectionOrder({"Artists", "Albums"}, {});
    auto root = makeRoot();
    CompactContentViewController* content = root->libraryRootController();
    // Changed after the root exists, so the layout has to notice the stored value changing. The
    // news is delivered by the pending work run next.
    setSectionOrder({"Songs", "Artists", "Albums"}, {"Years"});
    time.runPending();
    EXPECT_EQ(titles(content), (QStringList{"Songs", "Artists", "Albums", bullets}));
    // Index 3 is More, the last of four tabs. Being the page shown, it must have its screen
    // installed right away and not after the delay.
    EXPECT_EQ(content->pagedContainerController()->currentPageIndex(), 3);
    EXPECT_TRUE(content->pages().back()->isHostedViewInstalled());
    auto* more = qobject_cast<CompactMoreScreen*>(content->pages().back()->hosted());
    ASSERT_NE(more, nullptr);
    // Composers stay hidden by default; what no group places follows the More list.
    EXPECT_EQ(more->sections(),
              (std::vector<LibrarySection>{LibrarySection::years, LibrarySection::playlists, LibrarySection::genres}));
}

TEST_F(CompactLayoutTest, PagesWaitForTheirScreensUntilReachedOrTheDelayEnds)
{
    setBool("helloEnabled", false);
    setSectionOrder({"Artists", "Albums", "Songs"}, {});
    auto root = makeRoot();
    CompactContentViewController* content = root->libraryRootController();
    // Reads the pages anew on each call, so a list taken before a change is never compared by
    // mistake.
    const auto installed = [content] {
        std::vector<bool> list;
        for (CompactTabPage* page : content->pages())
            list.push_back(page->isHostedViewInstalled());
        return list;
    };
    // Only the page in view has its screen at first, which keeps the start quick.
    EXPECT_EQ(installed(), (std::vector<bool>{true, false, false, false}));

    // A tap installs at once and goes to the page.
    content->tabIndicatorDidSelect(2, true);
    // The tap installs all the screens and not just the one it goes to.
    EXPECT_EQ(installed(), (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(content->pagedContainerController()->currentPageIndex(), 2);
    EXPECT_EQ(content->windowTitle(), QStringLiteral("Songs"));

    // The reload brings back pages without screens and starts the delay again. The checks at 1.4
    // and 1.6 seconds hold that delay between the two.
    content->reloadTabs();
    EXPECT_FALSE(content->pages()[1]->isHostedViewInstalled());
    time.advanceSeconds(1.4);
    EXPECT_FALSE(content->pages()[1]->isHostedViewInstalled());
    time.advanceSeconds(0.2);
    EXPECT_TRUE(content->pages()[1]->isHostedViewInstalled());
}

TEST_F(CompactLayoutTest, ClickingATabTitleSelectsItsPage)
{
    setBool("helloEnabled", false);
    setSectionOrder({"Artists", "Albums", "Songs"}, {});
    auto root = makeRoot();
    CompactContentViewController* content = root->libraryRootController();
    CompactTabIndicator* indicator = content->bottomNavBar()->tabIndicator();
    // The label rectangles come from the layout, so a strip without width would send the click
    // nowhere useful.
    ASSERT_GT(indicator->width(), 0);
    QTest::mouseClick(indicator, Qt::LeftButton, {}, indicator->labelRect(1).center().toPoint());
    EXPECT_EQ(content->pagedContainerController()->currentPageIndex(), 1);
    // The position is already exactly 1.0 because the fixture lets animations end at once.
    EXPECT_DOUBLE_EQ(indicator->selectionPosition(), 1.0);
    // The mask's corners are half its height; its insets grow it sideways by 3 points.
    EXPECT_DOUBLE_EQ(indicator->selectionMaskCornerRadius(), indicator->maskRect(1).height() / 2.0);
    // 3 points on each side make the 6 points of extra width.
    EXPECT_DOUBLE_EQ(indicator->maskRect(1).width(), indicator->labelRect(1).width() + 6.0);
}

// What finds controls by name (a screen reader, a click at a named control) finds each title where it is
// drawn, and a click delivered there selects its page.
TEST_F(CompactLayoutTest, EachTitleIsNamedWhereItIsDrawnAndAClickThereSelectsIt)
{
    setBool("helloEnabled", false);
    setSectionOrder({"Artists", "Albums", "Songs"}, {});
    auto root = makeRoot();
    CompactContentViewController* content = root->libraryRootController();
    CompactTabIndicator* indicator = content->bottomNavBar()->tabIndicator();
    const QStringList names{QStringLiteral("Artists"), QStringLiteral("Albums"), QStringLiteral("Songs"),
                            VeskKitCore::localizedString(QStringLiteral("More"), QStringLiteral("Settings"))};
    ASSERT_EQ(indicator->titles().size(), names.size());
    // Starts away from page 0, which is open at first, and never repeats a page, so every click
    // has to cause a real change.
    for (int i : {2, 0, 3, 1}) {
        SCOPED_TRACE(i);
        const QPoint at = indicator->labelRect(i).center().toPoint();
        // childAt() gives null where only the strip itself lies, so this proves that each title
        // has a widget of its own at that point.
        QWidget* hit = indicator->childAt(at);
        ASSERT_NE(hit, nullptr);
        EXPECT_EQ(hit->accessibleName(), names[i]);
        // The click takes a position in the hit widget's own coordinates, so the point is mapped
        // from the strip.
        QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(indicator, at));
        EXPECT_EQ(content->pagedContainerController()->currentPageIndex(), i);
    }
}

TEST_F(CompactLayoutTest, TheBarSitsAboveTheMiniPlayerAndItsButtonsSearchAndLeaveRoomForTheIndicator)
{
    auto root = makeRoot();
    CompactContentViewController* content = root->libraryRootController();
    const double inset = LibraryUI::current().bottomContentInset;
    EXPECT_DOUBLE_EQ(content->bottomBarBottomInset(), inset);
    // QRect::bottom() is the last row inside the rectangle, one less than the edge, hence the + 1.
    EXPECT_EQ(content->bottomNavBar()->geometry().bottom() + 1, content->height() - int(inset));
    CompactTabIndicator* indicator = content->bottomNavBar()->tabIndicator();
    // The strip takes the room its titles need plus 12 points, but leaves 102 points of the width
    // for the buttons. At a width of 400 it gets at most 298.
    EXPECT_DOUBLE_EQ(content->bottomNavBar()->tabIndicatorWidth(),
                     std::min(content->width() - 102.0, indicator->labelContainerWidth() + 12.0));
    // Each page's scroll area ends with room for the bar, so its last rows can be scrolled clear
    // of it.
    for (CompactTabPage* page : content->pages())
        EXPECT_DOUBLE_EQ(page->scrollInsets().bottom, content->bottomNavBar()->height());

    content->bottomNavBar()->leftButton()->click();
    EXPECT_EQ(search.presented, 1);
}

TEST_F(CompactLayoutTest, OpeningAPageDismissesSearchCollapsesThePlayerAndThenPushes)
{
    auto root = makeRoot();
    CompactContentViewController* content = root->libraryRootController();
    VeskKit::PaneNavigationController* stack = root->libraryController();
    ASSERT_EQ(stack->paneCount(), 1);

    // Search open and player expanded is the hardest start: both have to give way before the page
    // is seen.
    search.showing = true;
    root->playerViewController()->setExpansionProgress(1.0, true);
    const auto artist = std::make_shared<Artist>(QStringLiteral("Nina"), AlbumList{}, SongList{});
    content->showArtist(artist);
    EXPECT_EQ(search.dismissed, 1);
    // The push waits for the player to collapse.
    EXPECT_EQ(stack->paneCount(), 1);
    // The progress drops to 0 at once, yet the push still waits for the time the collapse takes.
    // Without that wait the page would slide in behind the closing player.
    EXPECT_DOUBLE_EQ(root->playerViewController()->expansionProgress(), 0.0);
    time.advanceSeconds(0.4);
    ASSERT_EQ(stack->paneCount(), 2);
    EXPECT_EQ(stack->topViewController()->property(CompactScreens::screenNameProperty).toString(),
              QStringLiteral("ArtistDetail"));

    // The same artist again: only the player collapses.
    root->playerViewController()->setExpansionProgress(1.0, true);
    // A new object with the same name counts as the same artist, so the page on top is kept and
    // not pushed twice.
    content->showArtist(std::make_shared<Artist>(QStringLiteral("Nina"), AlbumList{}, SongList{}));
    time.advanceSeconds(0.5);
    EXPECT_EQ(stack->paneCount(), 2);
    EXPECT_DOUBLE_EQ(root->playerViewController()->expansionProgress(), 0.0);

    // Another artist, the player collapsed: pushed at once.
    content->showArtist(std::make_shared<Artist>(QStringLiteral("Odetta"), AlbumList{}, SongList{}));
    EXPECT_EQ(stack->paneCount(), 3);
    const auto album = std::make_shared<Album>(QStringLiteral("Blue"), QStringLiteral("Joni"), SongList{}, false, 0, std::nullopt);
    content->navigationDelegate()->showAlbum(album);
    EXPECT_EQ(stack->paneCount(), 4);
    // The album already on top is not pushed again, so a double click opens one page.
    content->navigationDelegate()->showAlbum(album);
    EXPECT_EQ(stack->paneCount(), 4);
}

TEST_F(CompactLayoutTest, TheLastTabCarriesABadgeWhileNearbyDevicesAreFound)
{
    auto root = makeRoot();
    CompactContentViewController* content = root->libraryRootController();
    bool peers = true;
    // The real question is replaced by a flag the test can turn. The badge is worked out again
    // when the peer list is said to have changed, so changing the flag alone does nothing.
    content->hasDiscoveredPeers = [&peers] { return peers; };
    WindowServices services;
    services.nearbyEvents = &nearby;
    content->setServices(services);
    // The event only queues the update, so the pending work must run before the badge is read.
    const auto post = [this] {
        emit nearby.peerListChanged();
        time.runPending();
    };
    post();
    EXPECT_TRUE(content->bottomNavBar()->tabIndicator()->isBadgeShown());
    peers = false;
    post();
    EXPECT_FALSE(content->bottomNavBar()->tabIndicator()->isBadgeShown());
}

// At every compact width the titles and the selection pill sit between the search and shuffle
// buttons; what does not fit is left out of the row, never the last title.
TEST_F(CompactLayoutTest, TheTabStripFitsBetweenItsButtonsAtEveryCompactWidth)
{
    setBool("helloEnabled", true);
    setSectionOrder({"Artists", "Albums", "Songs"}, {});
    auto root = makeRoot();
    bool someLeftOut = false;
    for (int width : {330, 360, 400, 420, 440, 480}) {
        SCOPED_TRACE(width);
        root->resize(width, 800);
        QApplication::processEvents();
        CompactContentViewController* content = root->libraryRootController();
        // A layout with a larger minimum width would refuse the resize, and the checks below would
        // then test the wrong width.
        ASSERT_EQ(content->width(), width);
        CompactLibraryBar* bar = content->bottomNavBar();
        CompactTabIndicator* indicator = bar->tabIndicator();
        const int count = int(indicator->titles().size());
        ASSERT_EQ(count, 5);
        const QRect left = bar->leftButton()->geometry();
        const QRect right = bar->rightButton()->geometry();
        // Labels and masks are given in the strip's coordinates and the buttons in the bar's.
        // Moving by the strip's corner makes them comparable.
        const auto inBar = [&](const QRectF& r) { return r.translated(indicator->geometry().topLeft()); };
        // The left button is a QRect, whose right() is one less than its edge, so 1 is added. The
        // placed rectangle is a QRectF, whose right() is the edge itself and needs no correction.
        const auto fits = [&](const QRectF& r) {
            const QRectF placed = inBar(r);
            return placed.left() >= left.right() + 1 && placed.right() <= right.left() && !placed.intersects(left)
                && !placed.intersects(right);
        };
        // The last title opens the menu of the others, so it must stay whatever the width is.
        EXPECT_TRUE(indicator->isTitleShown(count - 1));
        int shown = 0;
        for (int i = 0; i < count; ++i) {
            if (!indicator->isTitleShown(i))
                continue;
            ++shown;
            EXPECT_TRUE(fits(indicator->labelRect(i))) << i;
            EXPECT_TRUE(fits(indicator->maskRect(i))) << i;
            for (int j = 0; j < i; ++j)
                if (indicator->isTitleShown(j)) {
                    EXPECT_FALSE(indicator->labelRect(i).intersects(indicator->labelRect(j))) << i << " " << j;
                }
        }
        // Every title is either in the row or in the overflow; none is lost and none counted
        // twice.
        EXPECT_EQ(shown + indicator->overflowTitles().size(), count);
        // Only what cannot fit is left out.
        EXPECT_EQ(indicator->overflowTitles().isEmpty(), indicator->labelContainerWidth() + 6.0 <= bar->tabIndicatorWidth());
        someLeftOut = someLeftOut || !indicator->overflowTitles().isEmpty();
    }
    EXPECT_TRUE(someLeftOut); // the narrowest widths did not fit the five titles
}

TEST_F(CompactLayoutTest, TheLastTitleOpensAMenuOfTheTitlesLeftOut)
{
    setBool("helloEnabled", true);
    setSectionOrder({"Artists", "Albums", "Songs"}, {});
    auto root = makeRoot();
    root->resize(330, 800);
    QApplication::processEvents();
    CompactContentViewController* content = root->libraryRootController();
    CompactTabIndicator* indicator = content->bottomNavBar()->tabIndicator();
    // Holds indexes into the titles, not texts.
    const QList<int> leftOut = indicator->overflowTitles();
    ASSERT_FALSE(leftOut.isEmpty());
    const int last = int(indicator->titles().size()) - 1;
    // While titles are left out, a click on the last one opens the menu and does not go to a page
    // yet.
    QTest::mouseClick(indicator, Qt::LeftButton, {}, indicator->labelRect(last).center().toPoint());
    QMenu* menu = indicator->overflowMenu();
    ASSERT_TRUE(menu);
    QStringList entries;
    for (QAction* action : menu->actions())
        entries << action->text();
    // The menu lists the titles left out, in their order, and ends with More itself, which could
    // no longer be reached by a plain click.
    QStringList expected;
    for (int index : leftOut)
        expected << indicator->titles().at(index);
    expected << VeskKitCore::localizedString(QStringLiteral("More"), QStringLiteral("Settings"));
    EXPECT_EQ(entries, expected);
    EXPECT_NE(content->pagedContainerController()->currentPageIndex(), leftOut.front()); // nothing chosen yet

    // Choosing the entry selects the page even though its title has no place in the row.
    menu->actions().front()->trigger();
    EXPECT_EQ(content->pagedContainerController()->currentPageIndex(), leftOut.front());
    // The page left out has the pill on the last title.
    EXPECT_EQ(indicator->maskRect(indicator->selectionPosition()).center().x(),
              indicator->maskRect(last).center().x());
}

// A sideways scroll of the trackpad moves the library to the next page, which the strip then marks.
TEST_F(CompactLayoutTest, ASidewaysScrollTurnsThePage)
{
    setBool("helloEnabled", false);
    setSectionOrder({"Artists", "Albums", "Songs"}, {});
    auto root = makeRoot();
    CompactContentViewController* content = root->libraryRootController();
    auto* pager = content->pagedContainerController();
    ASSERT_EQ(pager->currentPageIndex(), 0);
    QWidget* target = pager->containerScrollView()->viewport();
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    // Just over half a page: the pager settles on the next one.
    // Over the page's own content, which has nothing to scroll sideways.
    QWidget* under = target->childAt(at.toPoint());
    ASSERT_TRUE(under);
    const QPointF local = under->mapFrom(target, at);
    for (int step = 0; step < 4; ++step) {
        // Sent without a scroll phase, so no event ever says that the gesture is over. The pager
        // has to settle by itself once the scrolling stops.
        QWheelEvent wheel(local, under->mapToGlobal(local), QPoint(-30, 0), QPoint(-120, 0), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(under, &wheel);
    }
    // Past the middle but short of a full page. Below half it could fall back to the first page,
    // and at a full page there would be no settling left to test.
    ASSERT_GT(pager->horizontalOffset(), target->width() / 2.0);
    ASSERT_LT(pager->horizontalOffset(), target->width());
    // Runs Qt's own events and the virtual clock's pending work in turn, since settling may depend
    // on either, and gives up after three seconds.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { time.runPending(); return pager->currentPageIndex() == 1; },
                                                std::chrono::seconds(3)));
    EXPECT_EQ(content->bottomNavBar()->tabIndicator()->selectedIndex(), 1);
}

TEST_F(CompactLayoutTest, TheMiniPlayerShowsTheSongPlaying)
{
    auto source = std::make_shared<PlaybackTesting::FakeSongSource>();
    auto queue = Queue::create(Queue::Options{source, {}, false});
    // The recording output takes the place of a sound device, so the test plays nothing and needs
    // no hardware.
    auto player = HybridPlayer::create(HybridPlayer::Options{queue, std::make_unique<Platform::RecordingAudioOutput>(), false});
    CompactPlayerScreen screen(player);
    screen.resize(400, 800);
    // With no song ever played, the mini player must show an empty title and not fail.
    EXPECT_TRUE(screen.nowPlaying().title.isEmpty());

    const SongPtr song = source->add(QStringLiteral("Harvest Moon"));
    player->play({song}, false, nullptr, std::nullopt, RepeatMode::off);
    // The player's news reaches the screen through queued work, so it has to run before anything
    // is read.
    time.runPending();
    EXPECT_EQ(screen.nowPlaying().title, QStringLiteral("Harvest Moon"));
    EXPECT_EQ(screen.nowPlaying().artist, QStringLiteral("Artist"));
    EXPECT_TRUE(screen.nowPlaying().playing);
    EXPECT_EQ(screen.card()->accessibleName(), QStringLiteral("Harvest Moon, Artist"));
    player->pause();
    time.runPending();
    EXPECT_FALSE(screen.nowPlaying().playing);
    // A pause changes only the playing state; the song stays on the card.
    EXPECT_EQ(screen.nowPlaying().title, QStringLiteral("Harvest Moon"));
}

// The window's player reaches the compact layout it makes: its mini player shows that player's song.
TEST_F(CompactLayoutTest, TheCompactLayoutShowsTheWindowsPlayer)
{
    auto source = std::make_shared<PlaybackTesting::FakeSongSource>();
    auto queue = Queue::create(Queue::Options{source, {}, false});
    auto player = HybridPlayer::create(HybridPlayer::Options{queue, std::make_unique<Platform::RecordingAudioOutput>(), false});
    // Playing starts before the window exists. The compact layout therefore has to read the
    // player's present state when it is made, as it will get no event for this song.
    player->play({source->add(QStringLiteral("Harvest Moon"))}, false, nullptr, std::nullopt, RepeatMode::off);
    WindowServices services;
    services.player = player;
    WindowLayoutSwitch window;
    window.setCompactServices(services);
    window.resize(400, 800);
    window.show();
    window.setForcedSizeClass(LibraryUI::SizeClass::compact);
    QApplication::processEvents();
    time.runPending();
    ASSERT_NE(window.compactController(), nullptr);
    EXPECT_EQ(window.compactController()->playerViewController()->nowPlaying().title, QStringLiteral("Harvest Moon"));
    // The pause comes after the layout is made, so this half checks that it also follows later
    // events.
    player->pause();
    time.runPending();
    EXPECT_FALSE(window.compactController()->playerViewController()->nowPlaying().playing);
}

TEST_F(CompactLayoutTest, ExpansionScalesTheLibraryAndSuppressesTheProgressPanelAtTheEnds)
{
    CompactTolvaController early;
    // This controller was never shown, so it has no library to scale yet. The progress must be
    // ignored and not stored.
    early.playerExpansionChanged(false, 0.5);
    EXPECT_DOUBLE_EQ(early.libraryScale(), 1.0);

    auto root = makeRoot();
    std::vector<bool> suppressed;
    root->setProgressDisplaySuppressed = [&suppressed](bool value) { suppressed.push_back(value); };
    struct Step {
        bool isFinal;
        double progress;
        double scale;
    };
    // A drag to 0.5 and back; an overshoot is ignored.
    for (const Step& step : {Step{false, 0.5, 0.95}, Step{false, 1.2, 0.95}, Step{true, 0.0, 1.0}, Step{true, 1.0, 0.9}}) {
        root->playerExpansionChanged(step.isFinal, step.progress);
        EXPECT_NEAR(root->libraryScale(), step.scale, 1e-9) << step.progress;
    }
    // Only the two final steps report: false when collapsed at 0.0 and true when expanded at 1.0.
    // The drag in between says nothing.
    EXPECT_EQ(suppressed, (std::vector<bool>{false, true}));
    // The library is really resized to the scale, 400 to 360, and not only drawn smaller.
    EXPECT_EQ(root->libraryController()->width(), int(std::lround(400 * 0.9)));

    root->setPlayerViewIsTransitioning(true);
    root->playerExpansionChanged(true, 0.0);
    // A final step ends the transition, whichever end it reaches.
    EXPECT_FALSE(root->playerViewIsTransitioning());
}

TEST_F(CompactLayoutTest, ThePlayerOpensAndCollapsesOnRequest)
{
    auto root = makeRoot();
    CompactPlayerScreen* player = root->playerViewController();
    root->showPlayer();
    EXPECT_DOUBLE_EQ(player->expansionProgress(), 1.0);
    EXPECT_TRUE(root->playerViewIsTransitioning());
    // The open player covers the library, so it decides how the status bar looks.
    EXPECT_EQ(root->childForStatusBarStyle(), player);
    root->showPlayer();
    EXPECT_DOUBLE_EQ(player->expansionProgress(), 1.0);

    int ran = 0;
    root->collapsePlayer([&ran] { ++ran; });
    EXPECT_DOUBLE_EQ(player->expansionProgress(), 0.0);
    EXPECT_FALSE(root->playerViewIsTransitioning());
    // The progress is already 0, but the callback waits until the collapse is over. Code that
    // pushes a page from it relies on that.
    EXPECT_EQ(ran, 0);
    time.advanceSeconds(0.4);
    EXPECT_EQ(ran, 1);
    root->collapsePlayer([&ran] { ++ran; });
    // Already collapsed, there is nothing to wait for, so the callback runs inside the call
    // itself.
    EXPECT_EQ(ran, 2);
    // An empty callback must be accepted. Calling an empty std::function throws, so it has to be
    // checked first.
    root->collapsePlayer({});
    EXPECT_EQ(root->childForStatusBarStyle(), root->libraryController());

    // A click on the mini player expands it.
    QTest::mouseClick(player->card(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(player->expansionProgress(), 1.0);
}

TEST_F(CompactLayoutTest, AModalDecidesTheStatusBarAndTheThemeStyleOtherwise)
{
    auto root = makeRoot();
    // With the player open there are two candidates, and the modal must win over it.
    root->showPlayer();
    VeskKit::AbstractModalViewController modal;
    root->setPresentedModal(&modal);
    EXPECT_EQ(root->childForStatusBarStyle(), &modal);
    // Taken back before the modal goes out of scope. The root lives longer and would otherwise
    // keep a pointer to a destroyed object.
    root->setPresentedModal(nullptr);

    // Never shown, so it has no child to ask and falls back to the theme: light content on black
    // and the default style on light gray.
    CompactTolvaController empty;
    EXPECT_EQ(empty.childForStatusBarStyle(), nullptr);
    Theme::setCurrent(Theme::BuiltIn::black());
    EXPECT_EQ(empty.preferredStatusBarStyle(), CompactTolvaController::StatusBarStyle::lightContent);
    Theme::setCurrent(Theme::BuiltIn::lightGray());
    EXPECT_EQ(empty.preferredStatusBarStyle(), CompactTolvaController::StatusBarStyle::defaultStyle);
}

TEST_F(CompactLayoutTest, TheMiniCardShadowIsSuppressedOnlyOverTheCompactLibraryRoot)
{
    auto root = makeRoot();
    EXPECT_TRUE(root->playerViewController()->isSuppressingMinimizedCardShadow());
    // The pane the user last touched decides.
    root->libraryRootController()->push(new QWidget);
    root->libraryController()->setActivePaneIndex(1);
    // Asked for by hand after the active pane is changed.
    root->updatePlayerCardShadow();
    EXPECT_FALSE(root->playerViewController()->isSuppressingMinimizedCardShadow());
    root->libraryController()->setActivePaneIndex(0);
    root->libraryController()->popViewController(false);
    // No update is asked for here: popping back to the root has to bring the suppression back by
    // itself.
    EXPECT_TRUE(root->playerViewController()->isSuppressingMinimizedCardShadow());
    // In the regular size class the shadow stays even over the library root, so both the class and
    // the pane decide.
    LibraryUI::setCurrent(LibraryUI::forSizeClass(LibraryUI::SizeClass::regular));
    root->updatePlayerCardShadow();
    EXPECT_FALSE(root->playerViewController()->isSuppressingMinimizedCardShadow());
}

TEST_F(CompactLayoutTest, APeerLostLeavesItsLibraryAndNothingElse)
{
    auto root = makeRoot();
    root->followNearby(nearby);
    VeskKit::PaneNavigationController* stack = root->libraryController();
    // An ordinary page, not part of any peer's library, so losing a peer must leave it open.
    root->libraryRootController()->push(CompactScreens::album(nullptr, WindowServices{}));
    const auto lost = [this] {
        emit nearby.browsedPeerLost();
        time.runPending();
    };
    lost();
    EXPECT_EQ(stack->paneCount(), 2);
    auto* peerLibrary = new QWidget;
    // This screen name is what marks a page as the start of a peer's library.
    peerLibrary->setProperty(CompactScreens::screenNameProperty, QStringLiteral("ExternalLibraryRoot"));
    root->libraryRootController()->push(peerLibrary);
    root->libraryRootController()->push(new QWidget);
    ASSERT_EQ(stack->paneCount(), 4);
    // The stack is root, album, peer library and a page above it. The marked page lies below the
    // top, so it has to be looked for through the stack, and the view goes all the way back to the
    // tabs.
    lost();
    EXPECT_DOUBLE_EQ(stack->paneContainerOffsetProgress(), 0.0);
    EXPECT_EQ(stack->activeViewController(), root->libraryRootController());
}

// One page at a time: Back leaves the page for good (its focus cannot bring it back), the tabs shown.
TEST_F(CompactLayoutTest, BackOnAnOpenedPageLeavesItForTheTabs)
{
    auto root = makeRoot();
    VeskKit::PaneNavigationController* stack = root->libraryController();
    auto* list = new QListView;
    root->libraryRootController()->push(list);
    // Lets the slide end, so that the page is fully in view before Back is pressed.
    time.advanceSeconds(1.0);
    ASSERT_EQ(stack->paneCount(), 2);
    ASSERT_EQ(stack->lastVisiblePaneIndex(), 1);
    // A page with the focus could be made the active one again while it slides away, which is the
    // case tested here.
    list->setFocus();
    QAbstractButton* back = stack->wrapper(1)->navigationBar()->backButton();
    QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
    time.advanceSeconds(1.0);
    EXPECT_EQ(stack->paneCount(), 1);
    EXPECT_EQ(stack->lastVisiblePaneIndex(), 0);
    EXPECT_EQ(stack->activeViewController(), root->libraryRootController());
}

// Back pressed while the page still slides in (a quick hand) heads back to the tabs.
TEST_F(CompactLayoutTest, BackPressedWhileAPageSlidesInHeadsBackToTheTabs)
{
    auto root = makeRoot();
    VeskKit::PaneNavigationController* stack = root->libraryController();
    // Set after the root is made, so the layout settles at once and only the push really slides.
    VeskKit::setAnimationDurationScale(1.0);
    root->libraryRootController()->push(new QWidget);
    ASSERT_EQ(stack->paneCount(), 2);
    // Makes sure the page is still on its way in; otherwise this would be the same test as the one
    // before.
    ASSERT_LT(stack->paneContainerOffsetProgress(), 1.0);
    QAbstractButton* back = stack->wrapper(1)->navigationBar()->backButton();
    QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
    // The tabs become active as soon as Back is pressed, although the slide is not over and the
    // page is still in the stack.
    EXPECT_EQ(stack->activeViewController(), root->libraryRootController());
    // Ended at once, the move back leaves the tabs alone in the stack.
    VeskKit::setAnimationDurationScale(0.0);
    // The page is removed only when the move back ends, so the move is finished here before the
    // stack is counted.
    stack->scrollToPane(0, true);
    EXPECT_EQ(stack->paneCount(), 1);
}

// A device's library opened from More is left when that device goes away.
TEST_F(CompactLayoutTest, ADevicesLibraryOpenedFromMoreIsLeftWhenTheDeviceIsLost)
{
    // Built by hand and not with makeRoot(), because the services must be in place before the root
    // is shown.
    auto root = std::make_unique<CompactTolvaController>();
    WindowServices services;
    // Runs the work inside the call, so no thread has to be waited for.
    services.inBackground = [](std::function<void()> work) { work(); };
    auto pages = std::make_shared<PageFactories>();
    // The widget made here carries no screen name. Opening it from More must itself make it known
    // as a peer's library, or the loss below would pass it by.
    pages->peerLibrary = [](const QString&, const WindowServices&) -> QWidget* { return new QWidget; };
    services.pages = pages;
    root->libraryRootController()->setServices(services);
    root->followNearby(nearby);
    root->resize(400, 800);
    root->show();
    QApplication::processEvents();
    auto* more = qobject_cast<CompactMoreScreen*>(root->libraryRootController()->pages().back()->hosted());
    ASSERT_NE(more, nullptr);
    // The item list is set directly, so no real device is needed, and open(0) then opens its only
    // entry.
    more->model()->setItems({SidebarItem{SidebarItem::Kind::peer, QStringLiteral("Phone"), QStringLiteral("peer:phone")}});
    more->open(0);
    time.advanceSeconds(1.0);
    VeskKit::PaneNavigationController* stack = root->libraryController();
    ASSERT_EQ(stack->paneCount(), 2);
    emit nearby.browsedPeerLost();
    time.advanceSeconds(1.0);
    EXPECT_EQ(stack->paneCount(), 1);
    EXPECT_EQ(stack->activeViewController(), root->libraryRootController());
}

TEST_F(CompactLayoutTest, TheLaunchScreenStaysThreeSecondsBehindTheLayout)
{
    auto root = makeRoot();
    ASSERT_NE(root->launchOverlay(), nullptr);
    // The checks at 2.9 and 3.1 seconds hold the three seconds between them.
    time.advanceSeconds(2.9);
    EXPECT_NE(root->launchOverlay(), nullptr);
    time.advanceSeconds(0.2);
    EXPECT_EQ(root->launchOverlay(), nullptr);
}

struct SizeClassCase {
    int width;
    // Empty means that nothing is forced and the width decides. The unspecified class must act the
    // same way.
    std::optional<LibraryUI::SizeClass> forced;
    LibraryUI::SizeClass expected;
};

TEST_F(CompactLayoutTest, TheWindowIsCompactBelow480PointsOrWhenForced)
{
    using S = LibraryUI::SizeClass;
    // The border belongs to the regular layout: 479 is compact and 480 is not. A forced class wins
    // over any width, so 1100 can be compact and 300 regular.
    for (const SizeClassCase& c : {SizeClassCase{479, std::nullopt, S::compact}, SizeClassCase{480, std::nullopt, S::regular},
                                   SizeClassCase{1100, S::compact, S::compact}, SizeClassCase{300, S::regular, S::regular},
                                   SizeClassCase{300, S::unspecified, S::compact}})
        EXPECT_EQ(WindowLayoutSwitch::sizeClassFor(c.width, c.forced), c.expected) << c.width;

    WindowLayoutSwitch window;
    window.resize(1100, 720);
    window.show();
    QApplication::processEvents();
    // The compact layout is made only when it is first needed, so a wide window starts without
    // one.
    EXPECT_EQ(window.compactController(), nullptr);
    EXPECT_EQ(LibraryUI::current().sizeClass, S::regular);
    window.setForcedSizeClass(S::compact);
    QApplication::processEvents();
    ASSERT_NE(window.compactController(), nullptr);
    EXPECT_TRUE(window.compactController()->isVisible());
    EXPECT_FALSE(window.regularLayout()->isVisible());
    EXPECT_EQ(LibraryUI::current().sizeClass, S::compact);
    EXPECT_EQ(window.compactController()->libraryController()->paneCount(), 1);
    // With nothing forced, the width of 1100 decides again. The compact controller is then hidden
    // but kept, which is why it can still be asked here.
    window.setForcedSizeClass(std::nullopt);
    EXPECT_FALSE(window.compactController()->isVisible());
}

} // namespace
