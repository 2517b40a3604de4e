// The car screen window at 800 × 480: tabs picked by clicks and keys, rows opened, Back, the scroll
// position kept through a library refresh, and closing the window while a tab loads.
#include "CarTesting.h"

#include "Tolva/Car/CarListView.h"
#include "Tolva/Car/CarNowPlaying.h"
#include "Tolva/Car/CarNowPlayingView.h"
#include "Tolva/Car/CarScreenWindow.h"
#include "Tolva/Car/CarTabCoordinator.h"
#include "Tolva/Car/CarTemplateManager.h"

#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace CarScreenWindowTesting {

using namespace Tolva;
using namespace Tolva::Car;

// Drives the dashboard through the real window, which makes its own template manager and interface
// controller. Tests call open first, as the helpers below dereference the window.
class CarScreenWindowTest : public CarTesting::CarFixture {
protected:
    CarScreenWindow& open()
    {
        window = std::make_unique<CarScreenWindow>(services);
        window->show();
        finishWork();
        return *window;
    }
    void TearDown() override
    {
        // The window uses the base fixture's services, so it is destroyed before they are.
        window.reset();
        CarFixture::TearDown();
    }
    // Finishes the work the click started, so the next line sees the page loaded. A test that
    // needs a load still running has to use QTest directly.
    void click(QWidget* widget, QPoint point)
    {
        QTest::mouseClick(widget, Qt::LeftButton, {}, point);
        finishWork();
    }
    // Only for an open window: closing it leaves no manager to refer to.
    CarTemplateManager& manager() { return *window->templateManager(); }
    QString shownTitle() { return window->interfaceController().visibleTemplate()->title(); }

    std::unique_ptr<CarScreenWindow> window;
};

TEST_F(CarScreenWindowTest, ClicksOpenATabAnAlbumAndNowPlayingAndEscapeGoesBack)
{
    CarScreenWindow& screen = open();
    EXPECT_EQ(screen.size(), QSize(800, 480));
    EXPECT_EQ(shownTitle(), "Home");
    EXPECT_EQ(screen.tabBar().count(), 4);
    EXPECT_FALSE(screen.backButton().isVisible());

    click(&screen.tabBar(), screen.tabBar().tabRect(2).center());
    EXPECT_EQ(shownTitle(), "Albums");
    // The same view shows each list page in turn, so this reference still serves after the album
    // page has opened.
    CarListView& list = screen.listView();
    EXPECT_EQ(list.listTemplate()->totalRowCount(), 7);
    // Only the rows in view are made and asked for their artwork.
    manager().libraryUI().waitForArtwork();
    const std::size_t asked = artwork.count();
    EXPECT_GT(asked, 0u);
    // There may be fewer requests than rows in view, but not more: a request for a row out of
    // sight would break this limit.
    EXPECT_LE(asked, list.shownRows().size());

    const QRect firstAlbum = list.rowRect(0, 0);
    // Row rectangles are in the viewport's coordinates, so the click goes to the viewport and not
    // to the list view around it.
    click(list.viewport(), firstAlbum.center());
    EXPECT_EQ(window->interfaceController().templates().size(), 2u);
    // Remembered so that the test need not know which album comes first.
    const QString albumTitle = shownTitle();

    // The second row of the album page is its first song: it plays and shows now playing.
    click(list.viewport(), list.rowRect(1, 0).center());
    EXPECT_TRUE(playback->calls.last().startsWith("album:" + albumTitle));
    EXPECT_TRUE(screen.nowPlayingView().isVisible());

    QTest::keyClick(&screen.nowPlayingView(), Qt::Key_Escape);
    finishWork();
    EXPECT_EQ(shownTitle(), albumTitle);
    click(&screen.backButton(), QPoint(10, 10));
    EXPECT_EQ(shownTitle(), "Albums");
}

TEST_F(CarScreenWindowTest, TheKnobMovesAcrossTabsAndRows)
{
    CarScreenWindow& screen = open();
    QTest::keyClick(&screen.listView(), Qt::Key_Right);
    // Two steps to the right lead from Home past Artists to Albums. The keys go to the list, which
    // passes the sideways ones on to the tabs.
    QTest::keyClick(&screen.listView(), Qt::Key_Right);
    finishWork();
    EXPECT_EQ(shownTitle(), "Albums");
    QTest::keyClick(&screen.listView(), Qt::Key_Down);
    QTest::keyClick(&screen.listView(), Qt::Key_Down);
    QTest::keyClick(&screen.listView(), Qt::Key_Return);
    finishWork();
    EXPECT_EQ(window->interfaceController().templates().size(), 2u);
    QTest::keyClick(&screen.listView(), Qt::Key_Down);
    QTest::keyClick(&screen.listView(), Qt::Key_Return); // Play Album
    finishWork();
    // The -1 shows that the album was started as a whole. A song row would have given its own
    // position.
    EXPECT_TRUE(playback->calls.last().endsWith(":-1:1"));
}

TEST_F(CarScreenWindowTest, ALibraryRefreshKeepsThePageAndScrollPosition)
{
    CarScreenWindow& screen = open();
    click(&screen.tabBar(), screen.tabBar().tabRect(2).center());
    CarListView& list = screen.listView();
    list.setScrollOffset(100);
    // The view may limit the offset it was given, so the value it really took is read back. It
    // must be above zero, or keeping it would prove nothing.
    const int scrolled = list.scrollOffset();
    ASSERT_GT(scrolled, 0);
    const auto before = list.listTemplate();
    library->changes().notifyDataUpdate(LibraryChangePayload::fullRefresh());
    finishWork();
    // The refresh brought a different template, so the offset was carried over to a new list.
    EXPECT_NE(list.listTemplate(), before);
    EXPECT_EQ(shownTitle(), "Albums");
    EXPECT_EQ(list.scrollOffset(), scrolled);
}

TEST_F(CarScreenWindowTest, ClosingTheWindowWhileATabLoadsDisconnects)
{
    CarScreenWindow& screen = open();
    // Sent without finishing the work, so the Artists tab is still loading when the window closes.
    QTest::mouseClick(&screen.tabBar(), Qt::LeftButton, {}, screen.tabBar().tabRect(1).center());
    // Becomes null when the manager is destroyed, which shows that closing deletes it and does not
    // just let go of it. The window object itself lives on, owned by the fixture.
    QPointer<CarTemplateManager> manager(screen.templateManager());
    screen.close();
    EXPECT_EQ(screen.templateManager(), nullptr);
    EXPECT_TRUE(manager.isNull());
    finishWork(); // the read finishes with nobody to hand its list to
    library->changes().notifyDataUpdate(LibraryChangePayload::fullRefresh());
    finishWork();
}

} // namespace CarScreenWindowTesting
