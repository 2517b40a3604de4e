// Pane stacks: each destination keeps its own, pages open after the focused pane, Back scrolls or closes.
#include "Tolva/Window/PaneStacks.h"

#include "VeskKit/Motion/Animator.h"
#include "VeskKit/Pane/PaneDefaults.h"
#include "VeskKit/Pane/PaneNavigationController.h"
#include "VeskKit/Pane/PaneWrapperViewController.h"

#include "Support/TemporaryHome.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QPointer>
#include <QLineEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using namespace Tolva;
using VeskKit::PaneNavigationController;

// One row of the table below: the width of the column, the least width a pane may have, and the
// number of panes expected side by side.
struct WidthCase {
    double width;
    double minimum;
    int panes;
};

class PanesPerScreenTest : public ::testing::TestWithParam<WidthCase> {};

// The count does not simply divide the width. With a minimum of 300, two panes need 600 and three
// need 900, but a fourth appears only at 1800, six minimum widths, where plain division would give
// it at 1200. It never falls below one or rises above four in these rows: 0 still gives one pane
// and 5000 gives four.
TEST_P(PanesPerScreenTest, FollowsTheWidthInMinimumPaneWidths)
{
    EXPECT_EQ(PaneStacks::panesPerScreenFor(GetParam().width, GetParam().minimum), GetParam().panes);
}

// The rows come in pairs on either side of a threshold, such as 899 and 900, so a comparison that
// is off by one fails. The rows for 320 show that the thresholds move with the minimum: 640, 960
// and 1920.
INSTANTIATE_TEST_SUITE_P(Widths, PanesPerScreenTest,
                         ::testing::Values(WidthCase{0, 300, 1}, WidthCase{599, 300, 1}, WidthCase{600, 300, 2},
                                           WidthCase{899, 300, 2}, WidthCase{900, 300, 3}, WidthCase{1799, 300, 3},
                                           WidthCase{1800, 300, 4}, WidthCase{5000, 300, 4}, WidthCase{639, 320, 1},
                                           WidthCase{640, 320, 2}, WidthCase{959, 320, 2}, WidthCase{960, 320, 3},
                                           WidthCase{1919, 320, 3}, WidthCase{1920, 320, 4}));

// A page with a field that can hold the keyboard focus.
QWidget* stackPage(const QString& name)
{
    // Made without a parent, so the page belongs to the caller until it is pushed or returned as a
    // stack's first page.
    auto* widget = new QWidget;
    widget->setObjectName(name);
    auto* field = new QLineEdit(widget);
    // The suffix keeps the field's name apart from the page's, so "Songs" and "Songs.field" can
    // both be looked up.
    field->setObjectName(name + QStringLiteral(".field"));
    (new QVBoxLayout(widget))->addWidget(field);
    return widget;
}

// Holds the stacks under test and counts the first pages built for them. The tests drive it by
// showing a destination, focusing the field in one pane, and pushing a page.
class PaneStacksTest : public ::testing::Test {
protected:
    PaneStacksTest()
    {
        // The tests read pane positions straight after a push or a step back without running the
        // event loop, so transitions must take no time.
        VeskKit::setAnimationDurationScale(0.0);
        stacks.resize(1000, 600); // three panes side by side
        // A hidden widget does not receive the keyboard focus, and the tests choose a pane by
        // focusing its field.
        stacks.show();
    }
    // The scale is set through a free function and not on the stacks, so it is put back for
    // whatever runs next in this process.
    ~PaneStacksTest() override { VeskKit::setAnimationDurationScale(1.0); }

    // Shows the destination and returns its stack. The callback builds the first page and runs
    // only when no stack is kept for the key, so a rise in rootsMade tells a new stack from one
    // shown again.
    PaneNavigationController* showKey(const QString& key)
    {
        return stacks.showStack(key, true, [this, key] {
            ++rootsMade;
            return stackPage(key);
        });
    }

    // Lists the panes from the first page to the last opened, including those scrolled out of
    // sight.
    static QStringList names(const PaneNavigationController* stack)
    {
        QStringList shown;
        for (int i = 0; i < stack->paneCount(); ++i)
            shown << stack->viewController(i)->objectName();
        return shown;
    }

    // Declared before the stacks, so it is in place when they are built and is destroyed after
    // them.
    TestSupport::TemporaryHome home;
    PaneStacks stacks;
    int rootsMade = 0;
};

// Two destinations are filled in turn. A push goes to the stack on show, so "other" lands in
// Albums and leaves Songs as it was.
TEST_F(PaneStacksTest, EachDestinationKeepsItsOwnStackWithThePanesOpenedInIt)
{
    PaneNavigationController* songs = showKey(QStringLiteral("Songs"));
    EXPECT_EQ(songs->panesPerScreen(), 3);
    stacks.push(stackPage(QStringLiteral("album")));
    songs->viewController(1)->findChild<QLineEdit*>()->setFocus(); // the artist is opened from the album
    stacks.push(stackPage(QStringLiteral("artist")));
    EXPECT_EQ(names(songs), (QStringList{"Songs", "album", "artist"}));

    PaneNavigationController* albums = showKey(QStringLiteral("Albums"));
    EXPECT_NE(albums, songs);
    EXPECT_EQ(stacks.current(), albums);
    stacks.push(stackPage(QStringLiteral("other")));
    EXPECT_EQ(names(albums), (QStringList{"Albums", "other"}));

    EXPECT_EQ(showKey(QStringLiteral("Songs")), songs); // shown again as it was left, not built anew
    EXPECT_EQ(names(songs), (QStringList{"Songs", "album", "artist"}));
    // Three calls have been made but only two first pages built, as the second visit to Songs
    // found its stack kept.
    EXPECT_EQ(rootsMade, 2);

    // Drops every stack whose key is not listed. The albums pointer must not be used after this,
    // and showing Albums again builds a third first page.
    stacks.keepOnly({QStringLiteral("Songs")});
    EXPECT_EQ(stacks.stack(QStringLiteral("Albums")), nullptr);
    showKey(QStringLiteral("Albums"));
    EXPECT_EQ(rootsMade, 3);
}

// A push cuts the stack off behind the focused pane and puts the new page there, so the result
// depends on which field has the focus.
TEST_F(PaneStacksTest, APageOpensAfterThePaneHoldingTheFocus)
{
    PaneNavigationController* stack = showKey(QStringLiteral("Songs"));
    stacks.push(stackPage(QStringLiteral("album")));
    stack->viewController(1)->findChild<QLineEdit*>()->setFocus();
    stacks.push(stackPage(QStringLiteral("artist")));
    ASSERT_EQ(names(stack), (QStringList{"Songs", "album", "artist"}));
    // With the focus back in the first pane, the push takes away both album and artist and puts
    // genre at index 1.
    stack->viewController(0)->findChild<QLineEdit*>()->setFocus();
    stacks.push(stackPage(QStringLiteral("genre")));
    EXPECT_EQ(names(stack), (QStringList{"Songs", "genre"}));

    // Focusing the last pane leaves nothing behind it to replace, so the stack simply grows.
    stack->viewController(1)->findChild<QLineEdit*>()->setFocus();
    stacks.push(stackPage(QStringLiteral("year")));
    EXPECT_EQ(names(stack), (QStringList{"Songs", "genre", "year"}));
}

// Going back has three outcomes: false with a lone first page, closing the last pane when the
// first one is already in sight, and scrolling one pane to the left otherwise.
TEST_F(PaneStacksTest, BackScrollsToAnEarlierPaneOrClosesTheLastWhenAllAreInSight)
{
    PaneNavigationController* stack = showKey(QStringLiteral("Songs"));
    EXPECT_FALSE(stacks.goBack()); // a single pane stays

    stacks.push(stackPage(QStringLiteral("album")));
    // Two panes fit in a column of three, so there is nowhere to scroll and the next step back has
    // to close one.
    ASSERT_EQ(stack->firstVisiblePaneIndex(), 0);
    EXPECT_TRUE(stacks.goBack());
    EXPECT_EQ(names(stack), (QStringList{"Songs"}));

    stacks.resize(500, 600); // one pane across
    EXPECT_EQ(stack->panesPerScreen(), 1);
    stacks.push(stackPage(QStringLiteral("album")));
    // The narrow column has scrolled to the new page, so this time going back changes the index
    // and not the list of panes.
    ASSERT_EQ(stack->firstVisiblePaneIndex(), 1);
    EXPECT_TRUE(stacks.goBack());
    EXPECT_EQ(stack->firstVisiblePaneIndex(), 0);
    EXPECT_EQ(names(stack), (QStringList{"Songs", "album"})); // kept to the right until replaced
}

// Follows the free rectangle as panes are added to a column 1000 wide: it starts near 333 with one
// pane, near 666 with two, and is empty with three.
TEST_F(PaneStacksTest, TheRoomPanesLeaveIsTheFreeAreaUntilTheyFillTheColumn)
{
    EXPECT_TRUE(stacks.freeArea().isEmpty()); // no stack yet
    PaneNavigationController* stack = showKey(QStringLiteral("Songs"));
    ASSERT_EQ(stack->panesPerScreen(), 3);
    const int pane = stacks.width() / 3;
    QRect free = stacks.freeArea();
    // A third of the width is rarely a whole number of pixels, hence the tolerance of one.
    EXPECT_NEAR(free.left(), pane, 1);
    // QRect::right() is the last column inside the rectangle, so a rectangle touching the edge
    // ends at the width less one.
    EXPECT_EQ(free.right(), stacks.width() - 1);
    EXPECT_EQ(free.height(), stacks.height());
    stacks.push(stackPage(QStringLiteral("album")));
    EXPECT_NEAR(stacks.freeArea().left(), 2 * pane, 1);
    stack->viewController(1)->findChild<QLineEdit*>()->setFocus(); // the artist opens after the album
    stacks.push(stackPage(QStringLiteral("artist")));
    ASSERT_EQ(stack->paneCount(), 3);
    EXPECT_TRUE(stacks.freeArea().isEmpty());
    // Back with every pane in sight closes the last, and the room is there again.
    EXPECT_TRUE(stacks.goBack());
    EXPECT_NEAR(stacks.freeArea().left(), 2 * pane, 1);
    // One pane across fills the column whatever it holds.
    stacks.resize(500, 600);
    EXPECT_TRUE(stacks.freeArea().isEmpty());
}

// The stack to pop from is found from the widget passed in, not from the one on show, so a page
// can close itself while the user is elsewhere.
TEST_F(PaneStacksTest, APageThatPopsLeavesItsOwnStackWithThoseAboveItOnce)
{
    PaneNavigationController* songs = showKey(QStringLiteral("Songs"));
    stacks.push(stackPage(QStringLiteral("album")));
    stacks.push(stackPage(QStringLiteral("artist")));
    // A QPointer turns null when its widget is destroyed, which is what the last check of this
    // test reads.
    QPointer<QWidget> album = songs->viewController(1);
    PaneNavigationController* albums = showKey(QStringLiteral("Albums"));
    stacks.push(stackPage(QStringLiteral("other")));

    // Asked from a widget inside the page, while another destination is shown.
    EXPECT_TRUE(stacks.pop(album->findChild<QLineEdit*>()));
    EXPECT_EQ(names(songs), (QStringList{"Songs"}));
    EXPECT_EQ(names(albums), (QStringList{"Albums", "other"}));
    EXPECT_EQ(stacks.current(), albums);
    EXPECT_FALSE(stacks.pop(album)); // already gone: nothing more closes
    EXPECT_EQ(names(albums), (QStringList{"Albums", "other"}));
    EXPECT_FALSE(stacks.pop(albums->viewController(0))); // a destination's first page stays
    EXPECT_EQ(names(albums), (QStringList{"Albums", "other"}));
    // A deferred delete waits for its event to be delivered, and no event loop runs here, so it is
    // delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(album.isNull());
}

// Index 2 is in view and then ceases to exist, so the stack must move the view to index 1 along
// with the pop.
TEST_F(PaneStacksTest, APopInANarrowColumnScrollsBackToWhatIsLeft)
{
    stacks.resize(500, 600); // one pane across
    PaneNavigationController* stack = showKey(QStringLiteral("Songs"));
    stacks.push(stackPage(QStringLiteral("album")));
    stacks.push(stackPage(QStringLiteral("artist")));
    ASSERT_EQ(stack->firstVisiblePaneIndex(), 2);
    EXPECT_TRUE(stacks.pop(stack->viewController(2)));
    EXPECT_EQ(names(stack), (QStringList{"Songs", "album"}));
    EXPECT_EQ(stack->firstVisiblePaneIndex(), 1);
}

// No destination has been shown, so there is no stack to take the page. The push still takes
// ownership and deletes it at once, as no events are delivered before the check.
TEST_F(PaneStacksTest, APageWithNoStackShownIsDropped)
{
    QPointer<QWidget> orphan = stackPage(QStringLiteral("album"));
    stacks.push(orphan);
    EXPECT_TRUE(orphan.isNull());
}

// A scale of one and an offset of zero mean that a pane is drawn in the same place and size when
// another covers it. The values are read after the fixture has built the stacks.
TEST_F(PaneStacksTest, OnTheDesktopACoveredPaneKeepsItsSizeAndPlace)
{
    EXPECT_EQ(VeskKit::PaneDefaults::pushedPaneScale(), 1.0); // 0.96 when nothing is stored
    EXPECT_EQ(VeskKit::PaneDefaults::pushedPaneOffset(), 0.0);
}

// The palette changes after the panes are open, so this covers colours reaching existing panes,
// not just those a new pane starts with.
TEST_F(PaneStacksTest, PanesTakeTheWindowsColoursWhenTheThemeChanges)
{
    PaneNavigationController* stack = showKey(QStringLiteral("Songs"));
    stacks.push(stackPage(QStringLiteral("album")));
    QPalette dark = stacks.palette();
    dark.setColor(QPalette::Window, QColor(20, 20, 24));
    stacks.setPalette(dark);
    // Both the first page and the pushed one are checked, since they enter the stack by different
    // ways.
    for (int i = 0; i < stack->paneCount(); ++i)
        EXPECT_EQ(stack->wrapper(i)->containerView()->palette().color(QPalette::Window), QColor(20, 20, 24)) << i;
}

} // namespace
