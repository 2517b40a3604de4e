// Routing in the window: pages open in the right layout and stack, the full-screen player covers until Escape.
#include "Tolva/Common/WindowRequests.h"
#include "Tolva/Compact/CompactContentViewController.h"
#include "Tolva/Compact/CompactTolvaController.h"
#include "Tolva/Compact/WindowLayoutSwitch.h"
#include "Tolva/Window/FullScreenArtwork.h"
#include "Tolva/Window/IdleInhibitor.h"
#include "Tolva/Window/InspectorColumn.h"
#include "Tolva/Window/MainWindow.h"
#include "Tolva/Window/PaneStacks.h"
#include "Tolva/Window/ProgressDisplay.h"
#include "Tolva/Window/ProgressFeeds.h"
#include "Tolva/Window/ProgressPanel.h"
#include "Tolva/Window/RegularContentViewController.h"
#include "Tolva/Window/RegularLayoutController.h"

#include "TolvaCore/Foundation/CoreLabels.h"
#include "TolvaCore/Nearby/NearbyEvents.h"
#include "TolvaCore/Playlists/UserPlaylist.h"
#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKit/Motion/Animator.h"
#include "VeskKit/Pane/PaneNavigationController.h"

#include "Support/TemporaryHome.h"
#include "Support/VirtualTime.h"
#include "TolvaApp/Window/SavingPage.h"

#include <QPointer>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace Tolva;

// Drives a whole main window through menu commands, opened entities, activities and key presses,
// and checks which layout and stack respond. The fixture replaces the page factories with plain
// named widgets, so a page is recognised by its object name. A test that needs its own factory or
// service sets it first, calls make, acts, and then runs the pending work on the virtual clock
// before it looks. The inspector tests also compare widths, since the column's room comes from the
// window, the panes or both, and its visibility is stored and read again by a later window.
QWidget* routedPage(const QString& name)
{
    auto* page = new QWidget;
    page->setObjectName(name);
    return page;
}

using TestSupport::SavingPage;

class WindowRoutingTest : public ::testing::Test {
protected:
    WindowRoutingTest()
    {
        // The scale is a global setting that outlives the fixture, so the destructor puts 1.0
        // back; at zero the tests need not wait for transitions.
        VeskKit::setAnimationDurationScale(0.0);
        // Background work runs at once on the calling thread, so no test has to wait for a worker.
        services.inBackground = [](std::function<void()> work) { work(); };
        services.selectSongs = [this](const SongList& songs) { menuSelection = songs; };
        pages->fullScreenPlayer = [](const WindowServices&) { return routedPage(QStringLiteral("nowPlaying")); };
        pages->album = [](const AlbumPtr& album, const WindowServices&) {
            return routedPage(QStringLiteral("album:") + album->title().value_or(QString()));
        };
        // The page gets the fixture's counter, which can still be read after the window and its
        // page are gone.
        pages->inspector = [this](const SongList& songs, const WindowServices&) {
            inspectedCount = songs.size();
            return new SavingPage(inspectorSaves);
        };
        services.pages = pages;
        services.nearbyEvents = &nearby;
    }
    ~WindowRoutingTest() override { VeskKit::setAnimationDurationScale(1.0); }

    // Services and factories have to be set before this call, which hands the services to the
    // window. The weak player is empty, so these windows have none. Every window starts at 1100 by
    // 720, the size later checks rely on.
    std::unique_ptr<MainWindow> make()
    {
        auto window = std::make_unique<MainWindow>(services, std::weak_ptr<HybridPlayer>());
        window->resize(1100, 720);
        window->show();
        time.runPending();
        return window;
    }

    TestSupport::TemporaryHome home;
    TestSupport::VirtualTime time;
    Multipeer::NearbyEvents nearby;
    // Shared with services.pages, so a factory a test sets here reaches the window without
    // assigning the services again.
    std::shared_ptr<PageFactories> pages = std::make_shared<PageFactories>();
    WindowServices services;
    SongList menuSelection;
    std::size_t inspectedCount = 0;
    int inspectorSaves = 0;
};

TEST_F(WindowRoutingTest, NowPlayingCoversTheContentWithTheFullScreenPlayerUntilEscape)
{
    const auto window = make();
    RegularLayoutController* regular = window->regularLayout();
    FullScreenArtwork* artwork = regular->fullScreenArtwork();
    // Taken before the player covers the window, to be compared once it has left and the size is
    // the same again.
    const QRect barBefore = regular->playerBarView()->geometry();
    window->perform(MenuCommand::goToNowPlaying, {});
    time.runPending();
    ASSERT_TRUE(artwork->isShowing());
    EXPECT_EQ(artwork->page()->objectName(), QStringLiteral("nowPlaying"));
    EXPECT_FALSE(regular->content()->isVisible());
    // The full-screen player's own controls are the one bar seen: the window's leaves, and the
    // artwork takes the whole window.
    EXPECT_FALSE(regular->playerBarView()->isVisible());
    EXPECT_EQ(artwork->geometry(), regular->rect());
    // Resized while covered: the artwork has to follow the layout's new size and not keep the one
    // it was opened with.
    window->resize(window->width() - 40, window->height() - 30);
    QCoreApplication::processEvents();
    EXPECT_EQ(artwork->geometry(), regular->rect());
    EXPECT_TRUE(regular->progressDisplay()->isSuppressed());
    EXPECT_TRUE(regular->idleInhibitor().isInhibited());

    QTest::keyClick(artwork, Qt::Key_Escape);
    EXPECT_FALSE(artwork->isShowing());
    EXPECT_TRUE(regular->content()->isVisible());
    EXPECT_TRUE(regular->playerBarView()->isVisible());
    // Undoes the resize from above, 1100 by 720 to 1060 by 690 and back; without it the bar's
    // geometry could not equal the one saved.
    window->resize(window->width() + 40, window->height() + 30);
    QCoreApplication::processEvents();
    EXPECT_EQ(regular->playerBarView()->geometry(), barBefore); // back where it was
    EXPECT_FALSE(regular->progressDisplay()->isSuppressed());
    EXPECT_FALSE(regular->idleInhibitor().isInhibited());
}

TEST_F(WindowRoutingTest, TheProgressPanelOfFilesFromANearbyDeviceOpensTheirListByClickOrKey)
{
    int made = 0;
    pages->transfers = [&made](const WindowServices&) {
        ++made;
        return routedPage(QStringLiteral("transfers"));
    };
    const auto window = make();
    ProgressPanel* panel = window->regularLayout()->progressPanel();
    ProgressDisplay* display = window->regularLayout()->progressDisplay();
    const auto openLists = [&window] {
        return window->findChildren<QWidget*>(QStringLiteral("transfers")).size();
    };

    // Another event's panel opens nothing.
    display->show(ProgressEvent::libraryUpdate(), true);
    QTest::mouseClick(panel, Qt::LeftButton);
    EXPECT_EQ(made, 0);
    // This event has to end first, so that the nearby import is the one on display for the next
    // click.
    display->finish(ProgressEvent::libraryUpdate());

    emit nearby.receivingFilesStarted();
    time.runPending();
    ASSERT_TRUE(display->currentEvent() == window->regularLayout()->progressFeeds()->nearbyImporting());
    ASSERT_TRUE(panel->isVisible());
    QTest::mouseClick(panel, Qt::LeftButton);
    ASSERT_EQ(made, 1);
    ASSERT_EQ(openLists(), 1);
    QWidget* list = window->findChild<QWidget*>(QStringLiteral("transfers"));
    EXPECT_TRUE(list->isWindow());
    EXPECT_TRUE(list->isVisible());
    EXPECT_TRUE(list->testAttribute(Qt::WA_DeleteOnClose));
    list->close();
    // A widget with WA_DeleteOnClose is deleted through a deferred event, which ordinary event
    // processing here would not deliver; asking for that type by name deletes the list before it
    // is counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(openLists(), 0);

    // The keyboard reaches the panel and opens the list with Return or Space.
    EXPECT_TRUE(panel->focusPolicy() & Qt::TabFocus);
    panel->setFocus();
    QTest::keyClick(panel, Qt::Key_Return);
    QTest::keyClick(panel, Qt::Key_Space);
    // One for the click, one for Return and one for Space; the click on the library update's panel
    // added none.
    EXPECT_EQ(made, 3);
}

TEST_F(WindowRoutingTest, NowPlayingInTheCompactLayoutLeavesTheRegularOneAlone)
{
    const auto window = make();
    window->layoutSwitch()->setForcedSizeClass(LibraryUI::SizeClass::compact);
    time.runPending();
    window->perform(MenuCommand::goToNowPlaying, {});
    time.runPending();
    // The regular layout still exists while the compact one is on screen, so a command sent to the
    // wrong one would show here.
    EXPECT_FALSE(window->regularLayout()->fullScreenArtwork()->isShowing());
    EXPECT_FALSE(window->regularLayout()->idleInhibitor().isInhibited());
}

TEST_F(WindowRoutingTest, TheProvidedPlayerBarTakesThePlaceholdersPlace)
{
    pages->playerBar = [](const WindowServices&) { return routedPage(QStringLiteral("providedBar")); };
    const auto window = make();
    // With a bar from the factory the built-in accessor is null, so code that needs the bar in
    // either case has to use playerBarView.
    EXPECT_EQ(window->regularLayout()->playerBar(), nullptr);
    EXPECT_EQ(window->regularLayout()->playerBarView()->objectName(), QStringLiteral("providedBar"));
    EXPECT_TRUE(window->regularLayout()->playerBarView()->isVisible());
}

TEST_F(WindowRoutingTest, AnAlbumOrPlaylistOpensInTheRegularLayoutOnScreen)
{
    const auto window = make();
    RegularContentViewController* content = window->regularLayout()->content();
    window->openEntity(std::make_shared<Album>(QStringLiteral("Blue"), QStringLiteral("Joni"), SongList{}, false, 0, std::nullopt));
    VeskKit::PaneNavigationController* stack = content->panes()->current();
    // The root pane and the album's page on top of it.
    ASSERT_EQ(stack->paneCount(), 2);
    EXPECT_EQ(stack->viewController(1)->objectName(), QStringLiteral("album:Blue"));

    const auto playlist = std::make_shared<UserPlaylist>(QStringLiteral("Road Trip"), SongList{});
    const QString key = WindowRequests::playlistKey(*playlist);
    // The playlist's row has to be in the sidebar before it is opened, because the check below is
    // that the row with its key becomes the selected one.
    content->sidebarModel()->setContent({{{SidebarItem::Kind::playlist, QStringLiteral("Road Trip"), key}}, {}, {}, {}});
    window->openEntity(playlist);
    EXPECT_EQ(content->selectedKey(), key);
}

TEST_F(WindowRoutingTest, AnOpenedPageCanLeaveItsStackThroughTheRoutesItWasGiven)
{
    PageRoutes given;
    pages->album = [&given](const AlbumPtr& album, const WindowServices& window) {
        // The routes are copied out, as the services are only a reference for the length of the
        // call.
        given = window.routes;
        return routedPage(QStringLiteral("album:") + album->title().value_or(QString()));
    };
    const auto window = make();
    window->openEntity(std::make_shared<Album>(QStringLiteral("Blue"), QStringLiteral("Joni"), SongList{}, false, 0, std::nullopt));
    VeskKit::PaneNavigationController* stack = window->regularLayout()->content()->panes()->current();
    ASSERT_EQ(stack->paneCount(), 2);
    // An empty function would throw when called, so the test stops here if the page was given no
    // route.
    ASSERT_TRUE(given.pop);
    QWidget* page = stack->viewController(1);
    given.pop(page);
    EXPECT_EQ(stack->paneCount(), 1);
    given.pop(page); // a second call finds nothing to close
    EXPECT_EQ(stack->paneCount(), 1);
}

TEST_F(WindowRoutingTest, AnAlbumOpensInTheCompactLayoutWhenThatIsOnScreen)
{
    const auto window = make();
    window->layoutSwitch()->setForcedSizeClass(LibraryUI::SizeClass::compact);
    time.runPending();
    window->openEntity(std::make_shared<Album>(QStringLiteral("Blue"), QStringLiteral("Joni"), SongList{}, false, 0, std::nullopt));
    time.runPending();
    // Still only the root: the album must not open unseen in the layout that is off screen.
    EXPECT_EQ(window->regularLayout()->content()->panes()->current()->paneCount(), 1);
}

TEST_F(WindowRoutingTest, AnActivityWithoutANameOrOfAnotherKindOpensNothing)
{
    const auto window = make();
    const QString prefix = CoreLabels::reverseDomainPrefix();
    // Three activities that must leave the stack at its root: a known kind with a null name, an
    // unknown kind with a good name, and a known kind whose name is a number instead of text.
    window->continueActivity(prefix + QStringLiteral(".viewAlbum"), {{QStringLiteral("name"), QString()}});
    window->continueActivity(prefix + QStringLiteral(".viewSong"), {{QStringLiteral("name"), QStringLiteral("Blue")}});
    window->continueActivity(prefix + QStringLiteral(".viewArtist"), {{QStringLiteral("name"), 42}});
    time.runPending();
    EXPECT_EQ(window->regularLayout()->content()->panes()->current()->paneCount(), 1);
}

TEST_F(WindowRoutingTest, TheMenuTogglesTheInspectorForTheSelectionWhichSavesWhenTheWindowCloses)
{
    std::function<void(const SongList&)> reportSelection;
    pages->section = [&reportSelection](LibrarySection section, const WindowServices& given) {
        // The page reports through the services it was given, not through the fixture's. The
        // checks below show that one report reaches both the menu's callback and the content's
        // selection.
        reportSelection = given.selectSongs;
        return routedPage(rawValue(section));
    };
    const auto window = make();
    RegularContentViewController* content = window->regularLayout()->content();
    // Selecting the section builds its page, which is what fills reportSelection.
    content->select(QStringLiteral("Albums"));
    ASSERT_TRUE(reportSelection);
    const SongList songs{std::make_shared<Song>(Song::Parameters{.assetUrl = QUrl::fromLocalFile(QStringLiteral("/m/a.flac"))}),
                         std::make_shared<Song>(Song::Parameters{.assetUrl = QUrl::fromLocalFile(QStringLiteral("/m/b.flac"))})};
    reportSelection(songs);
    EXPECT_EQ(menuSelection, songs); // the menu's commands still hear of it
    EXPECT_EQ(content->selectedSongs(), songs);

    // Both widths are taken before the column opens, since the checks below are about what
    // changed.
    const int panesWidth = content->panes()->width();
    const int windowWidth = window->width();
    window->perform(MenuCommand::toggleInspector, {});
    time.runPending();
    ASSERT_TRUE(content->inspector()->isShowing());
    EXPECT_EQ(inspectedCount, 2u);
    EXPECT_TRUE(InspectorColumn::storedVisible());
    QCoreApplication::processEvents();
    // The window already spans the screen: it stays on it and the panes give the column its width.
    const QRect available = window->screen()->availableGeometry();
    // The rest holds only for a window at least as wide as the free area; on a wider screen the
    // window would grow and the panes would not lose the column's full width.
    ASSERT_GE(windowWidth, available.width());
    EXPECT_EQ(window->width(), windowWidth);
    EXPECT_EQ(content->panes()->width(), panesWidth - InspectorColumn::columnWidth);

    // Closing hides the window but does not destroy it, as the test owns it; the inspector has to
    // save at this point and not wait for its destructor.
    window->close();
    EXPECT_EQ(inspectorSaves, 1);
    // The command still works on the closed window, and hiding the column is stored as well.
    window->perform(MenuCommand::toggleInspector, {});
    time.runPending();
    EXPECT_FALSE(content->inspector()->isShowing());
    EXPECT_FALSE(InspectorColumn::storedVisible());
}

TEST_F(WindowRoutingTest, TheInspectorGrowsTheWindowOnlyWithinTheScreensFreeArea)
{
    const auto window = make();
    const QRect available = window->screen()->availableGeometry();
    // The frame's own width and leading edge around the window's.
    const int frameExtra = window->frameGeometry().width() - window->width();
    // setGeometry places the area inside the frame, so the frame's left edge is added to keep the
    // whole frame at the wanted offset.
    const int frameLeft = window->geometry().x() - window->frameGeometry().x();
    // The greatest width the window's inside can have with its frame still within the free area.
    const int widest = available.width() - frameExtra;
    const struct {
        int offset, width;
    } cases[] = {{0, 500}, {200, 500}, {0, widest - 100}, {0, widest}}; // the last spans the screen already
    for (const auto& c : cases) {
        // Puts both numbers in one trace value: offset 200 and width 500 show as 2000500.
        SCOPED_TRACE(c.offset * 10000 + c.width);
        window->setGeometry(available.left() + frameLeft + c.offset, available.top() + 40, c.width, 500);
        time.runPending();
        QCoreApplication::processEvents();
        // A case that starts partly off the screen would prove nothing about staying on it.
        ASSERT_TRUE(available.contains(window->frameGeometry()));
        const int panesWidth = window->regularLayout()->content()->panes()->width();
        window->perform(MenuCommand::toggleInspector, {});
        time.runPending();
        QCoreApplication::processEvents();
        // The window grows by the column's width or up to the widest, whichever is less. If the
        // column took 300 and the window stood 100 short of the widest, it would grow by 100 and
        // the panes would lose 200; at the widest already, the panes give all of it.
        const int grownWidth = std::min(c.width + InspectorColumn::columnWidth, widest);
        EXPECT_EQ(window->width(), grownWidth);
        EXPECT_TRUE(available.contains(window->frameGeometry())) << window->frameGeometry().x() << "+" << window->frameGeometry().width();
        // What the window could not grow, the panes give.
        EXPECT_EQ(window->regularLayout()->content()->panes()->width(), panesWidth + grownWidth - c.width - InspectorColumn::columnWidth);
        window->perform(MenuCommand::toggleInspector, {});
        time.runPending();
        // Closing the column returns the window to its starting width in every case, which also
        // leaves a known state for the next one.
        EXPECT_EQ(window->width(), c.width);
    }
}

TEST_F(WindowRoutingTest, TheWindowGivesBackTheWidthItTookForTheInspectorUnlessTheUserResizedIt)
{
    const auto window = make();
    // A window with some room on the screen for the column (the screen is small: it grows by less).
    const QRect available = window->screen()->availableGeometry();
    window->setGeometry(available.left(), available.top(), 500, 500);
    time.runPending();
    const int width = window->width();
    // Measured with the frame, since the frame is what has to fit on the screen.
    const int room = available.width() - window->frameGeometry().width();
    window->perform(MenuCommand::toggleInspector, {});
    time.runPending();
    EXPECT_EQ(window->width(), width + std::min(room, InspectorColumn::columnWidth));
    window->perform(MenuCommand::toggleInspector, {});
    time.runPending();
    EXPECT_EQ(window->width(), width);

    window->perform(MenuCommand::toggleInspector, {});
    time.runPending();
    // Resized while the column is open, so the width no longer equals the one the window gave
    // itself, and closing must not take the column's width off it.
    window->resize(1500, 720); // the user's own size stays
    window->perform(MenuCommand::toggleInspector, {});
    time.runPending();
    EXPECT_EQ(window->width(), 1500);
    // Opened at launch as it was left, the window is not grown again.
    window->perform(MenuCommand::toggleInspector, {});
    time.runPending();
    const auto next = make();
    EXPECT_TRUE(next->regularLayout()->content()->inspector()->isShowing());
    // The stored state opens the column in the new window, but its width is still the one make
    // set: only opening by command grows a window.
    EXPECT_EQ(next->width(), 1100);
}

TEST_F(WindowRoutingTest, ABoundPluginMakesRoomForTheInspectorOfItsSceneInThePlaceOfTheWindow)
{
    std::vector<std::pair<QString, double>> grown;
    QStringList restored;
    // Both callbacks return this by reference, so changing it later changes the answer of the
    // window already made. True means the request was carried out, false that the window has to do
    // it itself.
    bool taken = true;
    services.growWindow = [&](const QString& scene, double width) {
        grown.emplace_back(scene, width);
        return taken;
    };
    services.restoreWindow = [&](const QString& scene) {
        restored << scene;
        return taken;
    };
    // Made after both callbacks are set, because the window receives its services here. The locals
    // they capture are declared above it and so outlive it.
    const auto window = make();
    const QRect available = window->screen()->availableGeometry();
    // Narrow enough to leave room on the screen; otherwise the window could not grow and the
    // checks for a greater width would fail.
    window->setGeometry(available.left(), available.top(), 500, 500);
    time.runPending();
    const int width = window->width();
    const auto toggle = [&] {
        window->perform(MenuCommand::toggleInspector, {});
        time.runPending();
        QCoreApplication::processEvents();
    };

    // A window of no scene is not the plug-in's: it grows itself.
    toggle();
    EXPECT_GT(window->width(), width);
    toggle();
    EXPECT_EQ(window->width(), width);
    EXPECT_TRUE(grown.empty());
    EXPECT_TRUE(restored.isEmpty());

    const QString scene = QStringLiteral("org.tolva.Tolva.main");
    // Set on a window that already exists and has toggled its column twice, so the scene has to be
    // looked up on each toggle and not once at the start.
    window->setProperty("sceneIdentifier", scene);
    toggle();
    // One request with the scene and the column's full width: how much of it fits is not worked
    // out by the window here.
    EXPECT_EQ(grown, (std::vector<std::pair<QString, double>>{{scene, double(InspectorColumn::columnWidth)}}));
    EXPECT_EQ(window->width(), width); // not grown a second time by the window
    toggle();
    EXPECT_EQ(restored, QStringList{scene});
    EXPECT_EQ(window->width(), width);

    // A plug-in that does not answer leaves it to the window.
    taken = false;
    toggle();
    // The callback was asked again, the second entry after the one above, and only its refusal
    // made the window grow.
    EXPECT_EQ(grown.size(), 2u);
    EXPECT_GT(window->width(), width);
    toggle();
    EXPECT_EQ(window->width(), width);
}

// The block destroys the first window before the second is made, so the open column can only come
// from what was stored in the home both share.
TEST_F(WindowRoutingTest, TheInspectorOpensAgainAsItWasLeft)
{
    {
        const auto window = make();
        window->perform(MenuCommand::toggleInspector, {});
        time.runPending();
    }
    const auto window = make();
    EXPECT_TRUE(window->regularLayout()->content()->inspector()->isShowing());
}

} // namespace
