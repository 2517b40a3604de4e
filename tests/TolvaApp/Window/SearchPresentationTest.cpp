// The search overlay: slides in and focuses, searches only once typing rests, every way out gives focus back.
#include "Tolva/App/SearchResultsPage.h"
#include "Tolva/Browse/Search/SearchResultsPane.h"
#include "Tolva/Window/MainWindow.h"
#include "Tolva/Window/RegularContentViewController.h"
#include "Tolva/Window/RegularLayoutController.h"
#include "Tolva/Window/SearchPresentation.h"
#include "Tolva/Window/SolidGlassView.h"

#include "../Browse/BrowseTesting.h"

#include "Support/EventLoop.h"
#include "Support/TemporaryHome.h"
#include "Support/VirtualTime.h"

#include "VeskKit/Motion/Animator.h"

#include <QLineEdit>
#include <QListView>
#include <QStringListModel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace Tolva;

// One window width and the card frame it must give.
struct CardCase {
    int viewWidth;
    QRect expected;
};

class SearchCardFrameTest : public ::testing::TestWithParam<CardCase> {};

// The last two arguments are the card's top and height, which come back unchanged as y and height
// in each expected frame.
TEST_P(SearchCardFrameTest, TheCardKeepsItsMarginsAndCentresOnceAtFullWidth)
{
    EXPECT_EQ(SearchPresentation::cardFrame(GetParam().viewWidth, 10, 52), GetParam().expected);
}

// The card is as wide as the view less 10 on each side, up to 580, and centred. At 600 both rules
// meet: 600 - 20 = 580. At 1440 the width stays 580 and x is (1440 - 580) / 2 = 430. At 12 the
// margins would leave -8, which is held at 0.
INSTANTIATE_TEST_SUITE_P(Widths, SearchCardFrameTest,
                         ::testing::Values(CardCase{600, QRect(10, 10, 580, 52)}, CardCase{400, QRect(10, 10, 380, 52)},
                                           CardCase{1440, QRect(430, 10, 580, 52)}, CardCase{590, QRect(10, 10, 570, 52)},
                                           CardCase{12, QRect(10, 10, 0, 52)}));

// The travel is linear over 62 points, from -52, one bar height above the edge, to 10. Halfway is
// -52 + 31 = -21. The optional second argument moves the resting place down: 10 + 20 = 30.
TEST(SearchCardOffsetTest, TheCardTravelsFromAboveTheTopEdgeToTenBelowIt)
{
    EXPECT_DOUBLE_EQ(SearchPresentation::cardOffset(0.0), -52.0);
    EXPECT_DOUBLE_EQ(SearchPresentation::cardOffset(1.0), 10.0);
    EXPECT_DOUBLE_EQ(SearchPresentation::cardOffset(0.5), -21.0);
    EXPECT_DOUBLE_EQ(SearchPresentation::cardOffset(1.0, 20.0), 30.0);
}

TEST(SolidGlassViewTest, WashAndBorderFollowTheThemesStyleAndTheHairlineSitsOnWholePixels)
{
    EXPECT_EQ(SolidGlassView::gradientsFor(Theme::Style::light), (SolidGlassView::Gradients{0.8, 1.0, 0.4}));
    EXPECT_EQ(SolidGlassView::gradientsFor(Theme::Style::dark), (SolidGlassView::Gradients{0.08, 0.32, 0.04}));
    // The three insets fit 0.8 - (1 - 1 / scale): 0.8 at scale 1, 0.8 - 0.5 = 0.3 at scale 2, and
    // 0.8 - 2/3 at scale 3.
    EXPECT_NEAR(SolidGlassView::borderInset(1.0), 0.8, 1e-9);
    EXPECT_NEAR(SolidGlassView::borderInset(2.0), 0.3, 1e-9);
    EXPECT_NEAR(SolidGlassView::borderInset(3.0), 0.8 - 2.0 / 3.0, 1e-9);
    SolidGlassView glass;
    // Setting and applying are two steps, and the applied value is read only after the second. 1.7
    // is out of range and is held at 1.0.
    glass.setMaterializationProgress(1.7);
    glass.applyMaterializationProgress();
    EXPECT_DOUBLE_EQ(glass.appliedProgress(), 1.0);
    glass.setMaterializationProgress(0.25);
    glass.applyMaterializationProgress();
    EXPECT_DOUBLE_EQ(glass.appliedProgress(), 0.25);
    // The reset needs no apply call of its own to bring the applied value back from 0.25 to 1.0.
    glass.resetMaterialization();
    EXPECT_DOUBLE_EQ(glass.appliedProgress(), 1.0);
}

// A results page that records what the overlay asks of it and can open an album as a chosen row does.
struct RecordingPage {
    QStringList queries;
    int firstActivations = 0;
    // The height the results would like to have. It takes effect only when changed is called
    // afterwards.
    int content = 0;
    // The hook the overlay hands over through the page. It is empty until make has run and the
    // overlay has installed it.
    std::function<void()> changed;
    // The services as the overlay passes them on, not the fixture's own: routes called through
    // this copy go by way of the overlay, as a chosen row's would.
    WindowServices services;
    QListView* list = nullptr;

    // Builds the page from a plain list and callbacks that record into this object. They capture
    // this, so the recorder must outlive the page.
    SearchResultsPage make(const WindowServices& given)
    {
        services = given;
        list = new QListView;
        // The model is a child of the list, so it is deleted along with it.
        list->setModel(new QStringListModel({QStringLiteral("One"), QStringLiteral("Two")}, list));
        // The height callback answers with the wanted height cut to the limit it is given: a
        // content of 5000 yields the limit itself, a content of 46 stays 46.
        return {list, [this](const QString& query) { queries << query; }, [this] { ++firstActivations; },
                [this](int limit) { return std::min(content, limit); }, [this](std::function<void()> hook) { changed = std::move(hook); }};
    }
};

// Sets the overlay in a 900 by 700 host with a focused field behind it, so that a dismissal has
// somewhere to return the focus to.
class SearchPresentationTest : public ::testing::Test {
protected:
    SearchPresentationTest()
    {
        // With a scale of 0 the animations end at once, and tests can read final geometry straight
        // after a call. The setting is global to the process, so the destructor must put it back
        // for the tests that follow.
        VeskKit::setAnimationDurationScale(0);
        // The route is set before the overlay is built, because the services are handed over in
        // its constructor.
        services.routes.openAlbum = [this](const AlbumPtr&) { opened << QStringLiteral("album"); };
        host.resize(900, 700);
        focusBefore = new QLineEdit(&host);
        overlay = new SearchPresentation([this](const WindowServices& given) { return page.make(given); }, services, &host);
        host.show();
        // The focus must be here before the overlay is presented, since this is the widget it has
        // to go back to.
        focusBefore->setFocus();
        QCoreApplication::processEvents();
    }
    ~SearchPresentationTest() override { VeskKit::setAnimationDurationScale(1); }

    // The state shared by all ways out. The last query must be the empty one, so the page has been
    // reset along with the field. It needs at least one recorded query, which presenting supplies.
    void expectDismissed()
    {
        EXPECT_FALSE(overlay->isPresented());
        EXPECT_FALSE(overlay->isVisible());
        EXPECT_TRUE(overlay->searchField()->text().isEmpty());
        EXPECT_EQ(page.queries.last(), QString());
        EXPECT_DOUBLE_EQ(overlay->scrimProgress(), 0.0);
    }

    TestSupport::TemporaryHome home;
    TestSupport::VirtualTime time;
    WindowServices services;
    RecordingPage page;
    QStringList opened;
    // Owns the field and the overlay as child widgets. It is declared after page and opened, so it
    // is destroyed before them, while what the overlay's callbacks refer to still exists.
    QWidget host;
    QLineEdit* focusBefore = nullptr;
    SearchPresentation* overlay = nullptr;
};

TEST_F(SearchPresentationTest, PresentingSlidesTheCardInFocusesTheFieldAndSendsEveryEdit)
{
    EXPECT_FALSE(overlay->isVisible());
    overlay->present();
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_TRUE(overlay->isPresented());
    EXPECT_TRUE(overlay->isDisplayingResults());
    EXPECT_EQ(overlay->geometry(), host.rect());
    EXPECT_EQ(overlay->card()->geometry(), QRect(160, 10, 580, 52)); // no results yet: the bar alone
    EXPECT_DOUBLE_EQ(overlay->scrimProgress(), 1.0);
    EXPECT_EQ(host.focusWidget(), overlay->searchField());
    EXPECT_EQ(page.queries, QStringList{QString()}); // the empty query's content at each presentation
    // Edits go to the page key by key. Any wait for typing to rest belongs to the results page,
    // not to the overlay.
    QTest::keyClicks(overlay->searchField(), QStringLiteral("ab"));
    EXPECT_EQ(page.queries, (QStringList{QString(), QStringLiteral("a"), QStringLiteral("ab")}));
    overlay->present(); // again: nothing stacks, the field keeps its text
    EXPECT_EQ(page.queries.size(), 3);
    EXPECT_EQ(overlay->searchField()->text(), QStringLiteral("ab"));
}

TEST_F(SearchPresentationTest, TheCardGrowsToItsResultsWithinWhatTheWindowLeaves)
{
    overlay->present();
    struct Case {
        int content;
        int height;
    };
    // 700 high: the results may take the window less 10 above and 55 below, less the bar.
    for (const Case& c : {Case{46, 52 + 46 + 10}, Case{0, 52}, Case{5000, 700 - 10 - 55}, Case{200, 52 + 200 + 10}}) {
        page.content = c.content;
        // Changing the content alone does nothing; the overlay measures the results again when
        // this hook is called.
        page.changed();
        EXPECT_EQ(overlay->card()->height(), c.height) << c.content;
        // A card of 52 is the bar alone, so the results must be hidden then and not merely have no
        // height.
        EXPECT_EQ(overlay->results()->isVisible(), c.height > 52) << c.content;
    }
    // The content is still 200 from the last case. The smaller window leaves 400 - 10 - 55 = 335,
    // and the card needs only 262, so its height must not change.
    host.resize(900, 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(overlay->card()->height(), 52 + 200 + 10);
    overlay->dismiss();
    EXPECT_EQ(overlay->card()->height(), 52);
}

// A way out of the overlay. The name also becomes the test's name and picks the case that needs an
// empty field, so renaming a case can change what the test does.
struct DismissCase {
    const char* name;
    std::function<void(SearchPresentation&, QWidget& host)> act;
};

// Joins the overlay fixture to a parameter, so each way out runs against a newly built overlay.
class SearchDismissalTest : public SearchPresentationTest, public ::testing::WithParamInterface<DismissCase> {};

TEST_P(SearchDismissalTest, EachWayOutHidesTheOverlayClearsTheFieldAndGivesTheFocusBack)
{
    overlay->present();
    // Text is typed first so that the cleared field checked later is a real change.
    QTest::keyClicks(overlay->searchField(), QStringLiteral("x"));
    // Return on a field with text opens the first result instead of dismissing, so this case has
    // to empty the field first.
    if (std::string(GetParam().name) == "return on an empty field")
        overlay->searchField()->clear();
    GetParam().act(*overlay, host);
    expectDismissed();
    EXPECT_EQ(host.focusWidget(), focusBefore);
    EXPECT_EQ(page.firstActivations, 0);
}

// The click at (450, 600) falls on the dimmed area because the page has no content: the card
// covers only y 10 to 62.
INSTANTIATE_TEST_SUITE_P(
    Ways, SearchDismissalTest,
    ::testing::Values(DismissCase{"escape in the field", [](SearchPresentation& o, QWidget&) { QTest::keyClick(o.searchField(), Qt::Key_Escape); }},
                      DismissCase{"escape in the results",
                                  [](SearchPresentation& o, QWidget&) {
                                      // The focus moves to the results first, so Escape is pressed
                                      // with the field no longer focused.
                                      o.results()->setFocus();
                                      QTest::keyClick(o.results(), Qt::Key_Escape);
                                  }},
                      DismissCase{"return on an empty field", [](SearchPresentation& o, QWidget&) { QTest::keyClick(o.searchField(), Qt::Key_Return); }},
                      DismissCase{"done", [](SearchPresentation& o, QWidget&) { QTest::mouseClick(o.doneButton(), Qt::LeftButton); }},
                      DismissCase{"a click on the dimmed area", [](SearchPresentation& o, QWidget&) { QTest::mouseClick(&o, Qt::LeftButton, {}, QPoint(450, 600)); }}),
    [](const ::testing::TestParamInfo<DismissCase>& info) {
        // Test names may hold only letters, digits and underscores, so "escape in the field"
        // becomes "escape_in_the_field".
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST_F(SearchPresentationTest, ReturnWithTextOpensTheFirstResultAndAChosenResultDismissesFirst)
{
    overlay->present();
    QTest::mouseClick(overlay, Qt::LeftButton, {}, overlay->card()->geometry().center());
    EXPECT_TRUE(overlay->isPresented()); // a click on the card is no click on the dimmed area
    QTest::keyClicks(overlay->searchField(), QStringLiteral("blue"));
    QTest::keyClick(overlay->searchField(), Qt::Key_Return);
    EXPECT_EQ(page.firstActivations, 1);
    // Activating the first result does not close the overlay by itself. It closes when the page
    // calls a route, as the next step does.
    EXPECT_TRUE(overlay->isPresented());
    // This goes through the overlay's version of the route, which dismisses and also calls the
    // fixture's openAlbum. That one ignores its argument, so null will do.
    page.services.routes.openAlbum(nullptr);
    EXPECT_EQ(opened, QStringList{QStringLiteral("album")});
    expectDismissed();
}

TEST_F(SearchPresentationTest, DownWalksIntoTheResults)
{
    overlay->present();
    // Without content the results are hidden and could not take the focus.
    page.content = 60;
    page.changed();
    QTest::keyClick(overlay->searchField(), Qt::Key_Down);
    EXPECT_EQ(host.focusWidget(), page.list);
}

// The real results through the overlay: a search runs only once typing rests, off the GUI thread, and
// only the newest query's results are put in.
class SearchThroughTheOverlayTest : public BrowseTesting::BrowseFixture {};

TEST_F(SearchThroughTheOverlayTest, OnlyTheQueryTypingRestsOnIsSearchedAndShown)
{
    // This fixture does not change the animation scale itself, so the test sets it here and
    // restores it on its last line.
    VeskKit::setAnimationDurationScale(0);
    QWidget host;
    host.resize(900, 700);
    SearchResultsPane* pane = nullptr;
    auto* overlay = new SearchPresentation([&pane](const WindowServices& given) {
        // The factory runs when the overlay asks for its page, and this is where the test gets
        // hold of the pane. The cast is unchecked and relies on the page's widget being a
        // SearchResultsPane.
        SearchResultsPage page = makeSearchResultsPage(given);
        pane = static_cast<SearchResultsPane*>(page.widget);
        return page;
    }, services, &host);
    host.show();
    overlay->present();
    // Finishes the work that presenting with an empty query began, so the jobs and installs
    // counted below come from typing alone.
    finishWork();
    int installed = 0;
    QObject::connect(pane, &SearchResultsPane::rowsChanged, pane, [&installed] { ++installed; });

    QTest::keyClicks(overlay->searchField(), QStringLiteral("ang"));
    time.advanceSeconds(0.1);
    EXPECT_TRUE(jobs.empty()); // typing has not rested yet
    time.advanceSeconds(SearchResultsPane::searchDelay);
    ASSERT_EQ(jobs.size(), 1u); // one search, for "ang"
    // Typed while the job for "ang" is still waiting, so two searches are outstanding when the
    // work is finished and the older one is already out of date.
    QTest::keyClicks(overlay->searchField(), QStringLiteral("e"));
    time.advanceSeconds(SearchResultsPane::searchDelay);
    finishWork(); // the search for "ang" finds a newer query and puts nothing in
    EXPECT_EQ(installed, 1);
    ASSERT_FALSE(pane->model()->sections().empty());
    EXPECT_EQ(pane->model()->sections().front().kind, LibrarySection::songs);
    EXPECT_GT(overlay->card()->height(), SearchPresentation::barHeight);

    // Return takes the first song found, and playing it dismisses the overlay just as opening an
    // album does.
    QTest::keyClick(overlay->searchField(), Qt::Key_Return);
    EXPECT_EQ(playedResults, QStringList{QStringLiteral("5")});
    EXPECT_TRUE(performed.empty());
    EXPECT_FALSE(overlay->isPresented());
    VeskKit::setAnimationDurationScale(1);
}

// A vertical drag distance, negative for upwards, with the progress it gives and whether letting
// go there dismisses.
struct ScrimDragCase {
    double translation;
    double progress;
    bool dismisses;
};

class ScrimDragTest : public ::testing::TestWithParam<ScrimDragCase> {};

TEST_P(ScrimDragTest, TheCardFollowsTheDragAndLettingGoHighEnoughDismisses)
{
    EXPECT_NEAR(SearchPresentation::scrimDragProgress(GetParam().translation), GetParam().progress, 1e-9);
    EXPECT_EQ(SearchPresentation::scrimDragDismisses(GetParam().translation), GetParam().dismisses);
}

// Upwards the progress falls by the bar's height: 1 - 26 / 52 = 0.5, held at 0 from -52 on.
// Downwards it gives way ten times more slowly: 1 + 52 / 520 = 1.1. Letting go begins to dismiss
// between 36 and 37 points up.
INSTANTIATE_TEST_SUITE_P(Drags, ScrimDragTest,
                         ::testing::Values(ScrimDragCase{0, 1.0, false}, ScrimDragCase{-26, 0.5, false},
                                           ScrimDragCase{-36, 1.0 - 36.0 / 52.0, false},
                                           ScrimDragCase{-37, 1.0 - 37.0 / 52.0, true}, ScrimDragCase{-52, 0.0, true},
                                           ScrimDragCase{-200, 0.0, true}, // never above the top edge
                                           ScrimDragCase{52, 1.1, false}, ScrimDragCase{520, 2.0, false}));

// A drag of the dimmed area while the card is still sliding in.
class ScrimDragWhileMovingTest : public SearchPresentationTest {
protected:
    // Presses, moves and releases on the dimmed area within one call. The assertion inside returns
    // only from this helper, not from the calling test.
    void drag(double dy)
    {
        // Turns real durations back on after the base fixture set them to 0; otherwise the card
        // would have arrived before the press.
        VeskKit::setAnimationDurationScale(1);
        overlay->present();
        ASSERT_FALSE(overlay->isDisplayingResults()); // still on its way
        const QPointF start(450, 600);
        const QPointF end = start + QPointF(0, dy);
        // The events are built by hand and sent directly, so no pass of the event loop lets the
        // slide finish between press and release.
        QMouseEvent press(QEvent::MouseButtonPress, start, overlay->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(overlay, &press);
        QMouseEvent move(QEvent::MouseMove, end, overlay->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(overlay, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, end, overlay->mapToGlobal(end), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(overlay, &release);
    }
};

TEST_F(ScrimDragWhileMovingTest, DraggedUpFarEnoughItIsDismissed)
{
    drag(-40);
    EXPECT_TRUE(overlay->isDismissing());
}

TEST_F(ScrimDragWhileMovingTest, DraggedLessItIsPresentedAgainFromWhereTheCardIs)
{
    drag(-20);
    EXPECT_TRUE(overlay->isPresented());
    EXPECT_FALSE(overlay->isDismissing());
    // The slide back takes real time, so the event loop has to run until the card arrives.
    // isPresented is already true before that.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return overlay->isDisplayingResults(); }));
}

TEST_F(ScrimDragWhileMovingTest, ATapStillDismisses)
{
    // Press and release at the same point, with a move of no distance between them, count as a
    // click.
    drag(0);
    EXPECT_TRUE(overlay->isDismissing());
}

TEST(SearchInTheWindowTest, TheSearchCommandPresentsTheOverlayWhenResultsAreProvided)
{
    TestSupport::TemporaryHome home;
    TestSupport::VirtualTime time;
    VeskKit::setAnimationDurationScale(0);
    RecordingPage page;
    WindowServices services;
    // Background work runs within the call, so no thread is left to wait for.
    services.inBackground = [](std::function<void()> work) { work(); };
    auto pages = std::make_shared<PageFactories>();
    pages->searchResults = [&page](const WindowServices& given) { return page.make(given); };
    services.pages = pages;
    // The window gets services without any routes, so the openAlbum and push found on the page's
    // copy at the end were supplied on the way from the window to the page.
    MainWindow window(services, {});
    window.resize(1100, 720);
    window.show();
    time.runPending();
    ASSERT_NE(window.search(), nullptr);
    window.perform(MenuCommand::openSearch, {});
    time.runPending();
    EXPECT_TRUE(window.search()->isPresented());
    EXPECT_EQ(window.focusWidget(), window.search()->searchField());
    // A result opened from the overlay lands on the stack shown, as the panes' own do.
    EXPECT_TRUE(static_cast<bool>(page.services.routes.openAlbum));
    EXPECT_TRUE(static_cast<bool>(page.services.routes.push));
    VeskKit::setAnimationDurationScale(1);
}

} // namespace
