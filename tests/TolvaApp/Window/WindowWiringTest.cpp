// The window as launched: compact tabs under their titles, the pull to search, the Up Next button by keyboard.
#include "Tolva/Browse/BrowsePages.h"
#include "Tolva/Browse/Lists/LibraryRootWrapper.h"
#include "Tolva/Browse/Search/SearchPullDriver.h"
#include "Tolva/Compact/CompactContentViewController.h"
#include "Tolva/Compact/CompactScreens.h"
#include "Tolva/Compact/CompactTabPage.h"
#include "Tolva/Compact/CompactTolvaController.h"
#include "Tolva/Compact/WindowLayoutSwitch.h"
#include "Tolva/Player/Bar/RegularPlayerBar.h"
#include "Tolva/Player/PlayerPages.h"
#include "Tolva/Player/UpNext/UpNextList.h"
#include "Tolva/Window/MainWindow.h"
#include "Tolva/Window/RegularContentViewController.h"
#include "Tolva/Window/RegularLayoutController.h"
#include "Tolva/Window/SearchPresentation.h"
#include "Tolva/Window/UpNextColumn.h"

#include "TolvaModel/Library/LibrarySection.h"

#include "VeskKit/Motion/Animator.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include "Support/TemporaryHome.h"
#include "Support/VirtualTime.h"
#include "TolvaCore/Shell/MenuCommandPrinting.h"

#include <QAbstractScrollArea>
#include <QListView>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

using namespace Tolva;

// The window as the launch makes it, with the parts' real pages and a menu that performs its commands
// as the menu bar does: the window carries out its own commands.
class WindowWiringTest : public ::testing::Test {
protected:
    // The constructor sets up everything make() needs: instant animations, background work run in
    // place, a command route back to the window, and the page factories.
    WindowWiringTest()
    {
        // A scale of zero leaves animations no duration, so end states can be checked without
        // waiting. The setting lives outside the fixture, which is why the destructor puts it back
        // to 1.0 for the tests that follow.
        VeskKit::setAnimationDurationScale(0.0);
        // Work meant for a background thread runs at once on the caller's thread, so its result is
        // there when the call returns.
        services.inBackground = [](std::function<void()> work) { work(); };
        // Each command is recorded before it is forwarded, so it is kept even when no window has
        // been made and shown is still null. The lambda captures this and must not be called after
        // the fixture is gone.
        services.perform = [this](MenuCommand command) {
            performed.push_back(command);
            if (shown)
                shown->perform(command, {});
        };
        installBrowsePages(*pages);
        installPlayerPages(*pages);
        // Set after the installers, so this bare list is the results page that stays. The search
        // then opens without needing real results.
        pages->searchResults = [](const WindowServices&) {
            SearchResultsPage page;
            page.widget = new QListView;
            return page;
        };
        services.pages = pages;
    }
    ~WindowWiringTest() override { VeskKit::setAnimationDurationScale(1.0); }

    // Builds, shows and lays out a window in the given size class. The caller owns it, while shown
    // only points at it, so the returned pointer must be kept for as long as commands may be
    // performed.
    std::unique_ptr<MainWindow> make(LibraryUI::SizeClass sizeClass)
    {
        // The empty weak pointer means that there is no player behind this window.
        auto window = std::make_unique<MainWindow>(services, std::weak_ptr<HybridPlayer>());
        // Set before the window is shown, so that a command sent during showing or layout already
        // finds its target.
        shown = window.get();
        window->resize(1100, 720);
        window->show();
        // Forces the layout whatever the width: at 1100 points a compact test still gets the
        // compact one. The pending work is run afterwards so that the switch has settled before
        // the window is returned.
        window->layoutSwitch()->setForcedSizeClass(sizeClass);
        time.runPending();
        return window;
    }

    // Collects the compact library pages that stand for a library section, checking each one's
    // type and title on the way. The checks are EXPECTs, so a wrong page fails the test without
    // ending the walk. The result is empty when the window has no compact controller or library
    // root, so callers must check for that.
    static std::vector<LibraryRootWrapper*> compactSectionScreens(const MainWindow& window)
    {
        std::vector<LibraryRootWrapper*> screens;
        CompactTolvaController* compact = window.layoutSwitch()->compactController();
        if (!compact || !compact->libraryRootController())
            return screens;
        for (CompactTabPage* page : compact->libraryRootController()->pages()) {
            const QString name = page->hosted()->property(CompactScreens::screenNameProperty).toString();
            // Pages whose screen name is not a section's raw value are passed over rather than
            // failed.
            if (!librarySectionFromRawValue(name))
                continue;
            auto* wrapper = qobject_cast<LibraryRootWrapper*>(page->hosted());
            EXPECT_NE(wrapper, nullptr) << name.toStdString();
            if (wrapper) {
                // The title is expected to be the localized text for the same raw name that
                // identified the section.
                EXPECT_EQ(wrapper->title(), VeskKitCore::localizedString(name, QStringLiteral("Library")));
                screens.push_back(wrapper);
            }
        }
        return screens;
    }

    // Sends one wheel step straight to the viewport, ten points below its top edge. Positive
    // pixels scroll upwards. The angle is four times the pixels, so a step of 30 gives 120, one
    // notch of an ordinary wheel.
    static void wheel(QAbstractScrollArea* area, int pixels, Qt::ScrollPhase phase)
    {
        const QPointF at(area->viewport()->width() / 2.0, 10.0);
        QWheelEvent event(at, area->viewport()->mapToGlobal(at), QPoint(0, pixels), QPoint(0, pixels * 4), Qt::NoButton, Qt::NoModifier,
                          phase, false);
        QCoreApplication::sendEvent(area->viewport(), &event);
    }

    // Declared first, the home and the clock are built before the other members and destroyed
    // after them.
    TestSupport::TemporaryHome home;
    TestSupport::VirtualTime time;
    MainWindow* shown = nullptr; // the window made last
    // Held here as well as in services, so a test can call a factory directly without a window.
    std::shared_ptr<PageFactories> pages = std::make_shared<PageFactories>();
    WindowServices services;
    std::vector<MenuCommand> performed;
};

// The titles are compared inside compactSectionScreens; the check here makes sure that the walk
// found at least one section.
TEST_F(WindowWiringTest, TheCompactTabsShowTheirSectionsUnderALargeTitle)
{
    const auto window = make(LibraryUI::SizeClass::compact);
    EXPECT_FALSE(compactSectionScreens(*window).empty());
}

struct PullCase {
    std::vector<int> pulls; // points of each wheel step upwards past the top
    bool presents;
};

class WindowPullTest : public WindowWiringTest, public ::testing::WithParamInterface<PullCase> {};

// The pull has two stages: wheel updates only draw the card, and the end of the gesture decides
// whether it opens or goes away.
TEST_P(WindowPullTest, ScrollingPastTheTopOfACompactListDrawsTheSearchAndOpensItWhenDeepEnough)
{
    const auto window = make(LibraryUI::SizeClass::compact);
    const auto screens = compactSectionScreens(*window);
    ASSERT_FALSE(screens.empty());
    auto* driver = screens.front()->findChild<SearchPullDriver*>();
    ASSERT_NE(driver, nullptr);
    // The driver's parent is the list it watches, so the wheel steps are sent there.
    auto* area = qobject_cast<QAbstractScrollArea*>(driver->parent());
    ASSERT_NE(area, nullptr);
    SearchPresentation* search = window->search();
    ASSERT_NE(search, nullptr);

    for (int pull : GetParam().pulls)
        wheel(area, pull, Qt::ScrollUpdate);
    // While pulled the card shows its progress, and the wheel still reaches the list.
    EXPECT_TRUE(search->isVisible());
    EXPECT_FALSE(search->isPresented());
    EXPECT_GT(search->scrimProgress(), 0.0);
    EXPECT_TRUE(search->testAttribute(Qt::WA_TransparentForMouseEvents));

    // A step of no distance that only ends the gesture. Until it arrives even the pull of 100 has
    // not presented the search.
    wheel(area, 0, Qt::ScrollEnd);
    time.runPending();
    EXPECT_EQ(search->isPresented(), GetParam().presents);
    EXPECT_EQ(search->isVisible(), GetParam().presents);
    if (GetParam().presents) {
        EXPECT_FALSE(search->testAttribute(Qt::WA_TransparentForMouseEvents));
        // Asks the window rather than the application for its focus widget, so the check does not
        // depend on the window being active.
        EXPECT_EQ(window->focusWidget(), search->searchField());
        QTest::keyClick(search->searchField(), Qt::Key_Escape);
        time.runPending();
        EXPECT_FALSE(search->isVisible());
    } else {
        EXPECT_DOUBLE_EQ(search->scrimProgress(), 0.0);
    }
}

// The depths add up to 90, 40, 50 and 100. The third case reaches 90 and then goes back by 40, so
// it shows that the depth at release counts and not the deepest point.
INSTANTIATE_TEST_SUITE_P(Pulls, WindowPullTest,
                         ::testing::Values(PullCase{{30, 30, 30}, true}, PullCase{{40}, false}, PullCase{{60, 30, -40}, false},
                                           PullCase{{100}, true}));

// A key press travels from the button through services.perform to the window, which shows the
// column, and the button's checked state follows the column.
TEST_F(WindowWiringTest, ThePlayerBarsUpNextButtonShowsTheWindowsColumnByKeyboardAndFollowsTheMenu)
{
    const auto window = make(LibraryUI::SizeClass::regular);
    auto* bar = qobject_cast<RegularPlayerBar*>(window->regularLayout()->playerBarView());
    ASSERT_NE(bar, nullptr);
    UpNextColumn* column = window->regularLayout()->content()->upNext();
    QAbstractButton* button = bar->upNextButton();
    ASSERT_FALSE(column->isShowing());
    EXPECT_FALSE(button->isChecked());

    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Space);
    time.runPending();
    // Exactly one command is expected, so a press that toggled twice would be caught here.
    EXPECT_EQ(performed, std::vector<MenuCommand>{MenuCommand::showUpNext});
    EXPECT_TRUE(column->isShowing());
    EXPECT_TRUE(button->isChecked());
    for (const UpNextPopup* popup : window->findChildren<UpNextPopup*>())
        EXPECT_FALSE(popup->isVisible());

    // View ▸ Show Up Next hides it again; the button follows.
    window->perform(MenuCommand::showUpNext, {});
    time.runPending();
    EXPECT_FALSE(column->isShowing());
    EXPECT_FALSE(button->isChecked());
}

// The bar comes straight from its factory and make() is not called, so there is no column to show.
// The click must open the bar's own popup and send no command.
TEST_F(WindowWiringTest, APlayerBarWithoutAWindowColumnKeepsItsOwnPopup)
{
    std::unique_ptr<QWidget> made(pages->playerBar(services));
    auto* bar = qobject_cast<RegularPlayerBar*>(made.get());
    ASSERT_NE(bar, nullptr);
    bar->resize(1000, 60);
    bar->show();
    QTest::mouseClick(bar->upNextButton(), Qt::LeftButton);
    time.runPending();
    auto* popup = bar->findChild<UpNextPopup*>();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(bar->upNextButton()->isChecked());
    EXPECT_TRUE(performed.empty());
}

} // namespace
