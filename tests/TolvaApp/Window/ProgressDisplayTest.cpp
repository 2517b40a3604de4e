// The progress display's queue, completion, hiding and suppression, against a panel that only records.
#include "Tolva/Window/ProgressDisplay.h"
#include "Tolva/Window/ProgressPanel.h"

#include "Support/EventLoop.h"

#include "Support/TemporaryHome.h"
#include "Support/VirtualTime.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Graphics/Menu.h"
#include "VeskKitCore/Graphics/MenuItem.h"

#include <QGraphicsEffect>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace {

using namespace Tolva;

// Keeps what a panel would show; presents, stashes and confirms as the panel does, without drawing.
class RecordingPanel final : public ProgressPanelView {
public:
    // Moving the completion number on is what cancels a confirmation: the delayed call compares
    // the number it was given with this one and gives up when they differ.
    void apply(const ProgressEvent& event) override
    {
        ++applied;
        shown = event;
        ++completion; // an event applied drops a pending confirmation
        confirming = false;
    }
    // A second call while presented changes nothing, not even the stash. So presentations counts
    // real arrivals, and whether the panel is stashed is settled when it arrives.
    void present(bool stash) override
    {
        if (presented)
            return;
        presented = true;
        visible = true;
        stashed = stash;
        ++presentations;
    }
    void setStashed(bool stash) override { stashed = stash; }
    // Calls back after the given seconds, unless another event or confirmation comes first. For
    // example, an apply makes the number 1 and this call makes it 2; a further apply makes it 3,
    // so the call holding 2 does nothing.
    void showCompletion(double seconds, std::function<void()> then) override
    {
        // With no panel to draw a checkmark on there is nothing to wait for, so the callback runs
        // before this method returns.
        if (!presented) {
            then();
            return;
        }
        confirming = true;
        const int token = ++completion;
        // The tests' virtual clock drives this delay, so it comes due only when a test advances
        // the time.
        VeskKitCore::delay(seconds, [this, token, then = std::move(then)] {
            if (token != completion)
                return;
            confirming = false;
            then();
        });
    }
    bool isPresented() const override { return presented; }
    // False before the first event. The last event stays recorded after it ends, so this still
    // answers for it while the panel hides.
    bool isProminent() const override { return shown && shown->isProminent; }
    // Only begins the hiding: presented drops at once while visible stays true until finishHiding.
    // A new event arriving between the two can therefore present the panel again.
    void hideAway(double seconds) override
    {
        presented = false;
        hideSpring = seconds;
    }
    // Clears the stash as well, so the next presentation decides it afresh.
    void finishHiding() override
    {
        visible = false;
        stashed = false;
    }
    void setProgress(double fraction, bool animated) override
    {
        ring = fraction;
        ringAnimated = animated;
    }

    // The last event applied; it is kept when the panel hides.
    std::optional<ProgressEvent> shown;
    int applied = 0;
    int presentations = 0;
    int completion = 0;
    // Whether the panel counts as on show. It differs from visible during the hiding spring, when
    // this is false and visible is still true.
    bool presented = false;
    bool visible = false;
    bool stashed = false;
    bool confirming = false;
    double hideSpring = 0;
    // Starts at a value no progress can have, so a ring that was never set differs from one set to
    // zero.
    double ring = -1;
    bool ringAnimated = false;
};

// An event with a determinate ring, no subtitle, no menu and both remaining flags off. It asks for
// no confirmation, so finishing it advances the display at once.
ProgressEvent plain(const char* title, bool prominent = false)
{
    return {QString::fromLatin1(title), std::nullopt, prominent, true, nullptr, false, false};
}

// Runs the display against the recording panel on a virtual clock, so that delays of seconds pass
// at once and at exact moments.
class ProgressDisplayTest : public ::testing::Test {
protected:
    // Gives an empty string when there is no event, so a test can compare titles without checking
    // for one first.
    QString current() const { return display.currentEvent() ? display.currentEvent()->title : QString(); }
    QString queued() const { return display.queuedEvent() ? display.queuedEvent()->title : QString(); }

    TestSupport::TemporaryHome home;
    TestSupport::VirtualTime time;
    RecordingPanel panel;
    // Keeps working with the panel it is given, so the panel must be declared above it: members
    // are built in order and destroyed in reverse.
    ProgressDisplay display{panel};
    const ProgressEvent a = plain("A"), b = plain("B"), c = plain("C");
};

// The queue has a single place. A is on show, B waits, C pushes B out, and finishing A brings C
// on.
TEST_F(ProgressDisplayTest, OneEventWaitsAndANewerOneTakesItsPlace)
{
    display.show(a, false);
    EXPECT_EQ(current(), QStringLiteral("A"));
    EXPECT_EQ(panel.applied, 1);
    display.show(a, false); // already on show: nothing at all
    EXPECT_EQ(panel.applied, 1);
    // Still 1 from the first apply, so the repeated show neither applied the event again nor
    // disturbed a confirmation.
    EXPECT_EQ(panel.completion, 1);

    display.show(b, false);
    EXPECT_EQ(queued(), QStringLiteral("B"));
    EXPECT_EQ(panel.shown->title, QStringLiteral("A")); // the panel is not touched
    display.show(c, false);
    EXPECT_EQ(queued(), QStringLiteral("C"));
    display.finish(b); // no longer anywhere: nothing
    EXPECT_EQ(queued(), QStringLiteral("C"));

    display.finish(a);
    EXPECT_EQ(current(), QStringLiteral("C"));
    EXPECT_TRUE(queued().isEmpty());
    EXPECT_EQ(panel.shown->title, QStringLiteral("C"));
    EXPECT_TRUE(panel.presented);
}

// Immediate display replaces only the event on show. A is lost rather than sent to the queue, and
// B keeps its place behind C.
TEST_F(ProgressDisplayTest, AnEventShownImmediatelyDropsTheOneOnShowAndKeepsTheWaitingOne)
{
    display.show(a, false);
    display.show(b, false);
    display.show(c, true);
    EXPECT_EQ(current(), QStringLiteral("C"));
    EXPECT_EQ(queued(), QStringLiteral("B"));
    display.finish(a); // dropped, not queued: nothing
    EXPECT_EQ(current(), QStringLiteral("C"));
    display.finish(b); // only waiting: removed, the panel left alone
    EXPECT_TRUE(queued().isEmpty());
    EXPECT_EQ(panel.shown->title, QStringLiteral("C"));
    EXPECT_EQ(panel.presentations, 1); // replacing an event on screen presents nothing anew
}

// Menu, suppression and confirmation take no part in comparison. This lets a caller finish an
// import with a newly built nearbyImporting(), whose cancel action differs from the one shown.
TEST_F(ProgressDisplayTest, EventsAreTheSameByTheirTextsAndLookAlone)
{
    ProgressEvent rebuilt = ProgressEvent::nearbyImporting([] {});
    rebuilt.menu = nullptr;
    rebuilt.bypassesSuppression = true;
    rebuilt.confirmsCompletion = false;
    EXPECT_EQ(rebuilt, ProgressEvent::nearbyImporting());
    EXPECT_EQ(rebuilt.id(), ProgressEvent::nearbyImporting().id());

    struct Case {
        const char* what;
        ProgressEvent other;
    };
    ProgressEvent withSubtitle = a;
    // A null QString is still a value inside the optional, so this event has a subtitle, though an
    // empty one.
    withSubtitle.subtitle = QString();
    ProgressEvent spinner = a;
    spinner.isDeterminate = false;
    const Case cases[] = {{"title", b},
                          {"an empty subtitle is not none", withSubtitle},
                          {"prominence", plain("A", true)},
                          {"ring", spinner}};
    // Equality and the id must agree: a field that counts in one has to count in the other.
    for (const Case& differing : cases) {
        EXPECT_FALSE(differing.other == a) << differing.what;
        EXPECT_NE(differing.other.id(), a.id()) << differing.what;
    }
    // The id joins title, subtitle, prominence and ring in that order, with nil for a subtitle
    // that is absent.
    EXPECT_EQ(a.id(), QStringLiteral("A|nil|false|true"));
}

// Checks both sides of the two seconds: at 1.9 the import is still current, and at 2.1 the waiting
// event has taken over.
TEST_F(ProgressDisplayTest, AConfirmedEndShowsTheCheckmarkForTwoSecondsThenTheWaitingEvent)
{
    display.show(ProgressEvent::nearbyImporting(), true);
    display.show(b, false);
    display.finish(ProgressEvent::nearbyImporting());
    EXPECT_TRUE(panel.confirming);
    // Queuing does not apply anything to the panel, so the confirmation's number stays valid and
    // its callback still runs.
    display.show(c, false); // still current while it confirms: C waits, replacing B
    time.advanceSeconds(1.9);
    EXPECT_EQ(current(), ProgressEvent::nearbyImporting().title);
    time.advanceSeconds(0.2);
    EXPECT_EQ(current(), QStringLiteral("C"));
    EXPECT_FALSE(panel.confirming);

    // An end that needs no confirmation advances at once, and with nothing waiting the panel goes.
    display.show(ProgressEvent::libraryUpdate(), true);
    display.finish(ProgressEvent::libraryUpdate());
    EXPECT_FALSE(display.currentEvent());
    EXPECT_FALSE(panel.confirming);
    EXPECT_FALSE(panel.presented);
}

// The immediate event moves the panel's number on, so the callback due at two seconds is dropped.
// Without that it would end A, which has nothing to do with the import.
TEST_F(ProgressDisplayTest, AnEventAppliedDuringTheConfirmationKeepsTheDisplayFromAdvancing)
{
    display.show(ProgressEvent::nearbyImporting(), true);
    display.finish(ProgressEvent::nearbyImporting());
    display.show(a, true);
    time.advanceSeconds(3);
    EXPECT_EQ(current(), QStringLiteral("A"));
    EXPECT_TRUE(panel.presented);
}

// The panel calls back at once when it is not presented, so the display is empty without the clock
// being moved.
TEST_F(ProgressDisplayTest, AConfirmedEndWhileThePanelIsAwayAdvancesAtOnce)
{
    display.show(ProgressEvent::nearbyImporting(), true);
    panel.presented = false; // as after a hide that was overtaken
    display.finish(ProgressEvent::nearbyImporting());
    EXPECT_FALSE(display.currentEvent());
}

// The display starts the hiding and finishes it once the spring's time has passed. Prominent and
// quiet events have springs of different length.
TEST_F(ProgressDisplayTest, ThePanelHidesAfterItsSpringUnlessPresentedAgain)
{
    struct Case {
        ProgressEvent event;
        double spring;
    };
    for (const Case& step : {Case{plain("Quiet"), ProgressDisplay::hideSeconds},
                             Case{plain("Loud", true), ProgressDisplay::prominentHideSeconds}}) {
        display.show(step.event, false);
        display.finish(step.event);
        EXPECT_DOUBLE_EQ(panel.hideSpring, step.spring);
        EXPECT_TRUE(panel.visible);
        // Stops a hundredth of a second short of the spring, then goes a hundredth beyond it, to
        // pin the moment of hiding.
        time.advanceSeconds(step.spring - 0.01);
        EXPECT_TRUE(panel.visible);
        time.advanceSeconds(0.02);
        EXPECT_FALSE(panel.visible);
    }

    display.show(a, false);
    display.finish(a);
    time.advanceSeconds(0.1);
    display.show(b, false); // within the spring
    // The first hide comes due during this second. It must not finish, or it would take away the
    // panel that now shows B.
    time.advanceSeconds(1);
    EXPECT_TRUE(panel.visible);
    EXPECT_TRUE(panel.presented);
    EXPECT_EQ(current(), QStringLiteral("B"));
}

// Suppression does not end events; it stashes the panel while they go on. A change of suppression
// acts on a panel already presented, but a new event on the same presentation does not decide it
// again.
TEST_F(ProgressDisplayTest, SuppressionStashesThePanelUnlessTheEventBypassesIt)
{
    display.dismiss(true);
    display.show(a, false);
    EXPECT_TRUE(panel.stashed);
    display.dismiss(false);
    EXPECT_FALSE(panel.stashed);
    display.finish(a);
    // Lets the hiding finish, so the next event makes a new presentation instead of overtaking the
    // old one.
    time.advanceSeconds(1);

    // A search for lyrics stays in place, also for the event that follows on the same presentation.
    display.show(ProgressEvent::lyricsSearch(), true);
    display.dismiss(true);
    EXPECT_FALSE(panel.stashed);
    // This event does not bypass suppression itself. It stays in place because the panel is
    // already presented, and the stash is decided on arrival.
    display.show(b, true);
    EXPECT_FALSE(panel.stashed);
    EXPECT_TRUE(display.isSuppressed());
    display.finish(b);
    time.advanceSeconds(1);
    display.show(c, false); // the next presentation after the panel hid
    EXPECT_TRUE(panel.stashed);
}

// Progress from the host animates the ring, while a reset makes it jump, so it does not run
// backwards between two tasks.
TEST_F(ProgressDisplayTest, TheRingIsResetWithoutAnimationAndThenFollowsTheHost)
{
    display.show(a, true);
    display.setProgress(0.4);
    EXPECT_DOUBLE_EQ(panel.ring, 0.4);
    EXPECT_TRUE(panel.ringAnimated);
    display.resetProgress();
    EXPECT_DOUBLE_EQ(display.overallProgress(), 0);
    EXPECT_DOUBLE_EQ(panel.ring, 0);
    EXPECT_FALSE(panel.ringAnimated);
    display.setProgress(std::numeric_limits<double>::quiet_NaN());
    // Values are held to at most 1, so 7 reads as 1. The NaN just before must not stick, or this
    // value would not come through.
    display.setProgress(7);
    EXPECT_DOUBLE_EQ(display.overallProgress(), 1);
}

// Runs the menu item's action directly, as choosing it would, and counts how often the cancel
// callback is called.
TEST_F(ProgressDisplayTest, TheImportsMenuCancelsTheImport)
{
    int cancelled = 0;
    const ProgressEvent importing = ProgressEvent::nearbyImporting([&cancelled] { ++cancelled; });
    ASSERT_TRUE(importing.menu);
    ASSERT_EQ(importing.menu->children.size(), 1u);
    // The cast gives null if the entry is some other kind of menu element, and the assertion stops
    // the test before it is used.
    auto item = std::dynamic_pointer_cast<VeskKitCore::MenuItem>(importing.menu->children.front());
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->hasAttribute(VeskKitCore::MenuElement::Attribute::destructive));
    item->action(*item);
    EXPECT_EQ(cancelled, 1);
    EXPECT_TRUE(importing.subtitle.has_value());
    EXPECT_TRUE(importing.confirmsCompletion);
}

// The drawn panel in a window: it springs up to its anchor, opens or stays a circle, and sinks away; once
// settled no animation runs.
class ProgressPanelMotionTest : public ::testing::Test {
protected:
    // The body runs after all members are initialised, so it can use the anchor although that is
    // declared after the panel.
    ProgressPanelMotionTest()
    {
        host.resize(600, 400);
        host.show();
        panel->setAnchor(anchor);
    }

    // Runs the real event loop until the panel's animations end, and returns false after ten
    // seconds. The delays before a collapse follow the virtual clock instead, so tests advance the
    // time first and then settle.
    bool settle() { return TestSupport::processEventsUntil([this] { return !panel->isAnimating(); }, std::chrono::seconds(10)); }
    // Width and texts are checked together, because partway through an opening neither state
    // holds.
    bool collapsed() const { return panel->width() == ProgressPanel::collapsedWidth && panel->details()->isHidden(); }
    bool expanded() const { return panel->width() == ProgressPanel::expandedWidth && !panel->details()->isHidden(); }
    // QRect::bottomRight() lies one pixel inside the edge on each axis, so a panel anchored at
    // 588, 340 reports 587, 339.
    bool atAnchor() const { return panel->geometry().bottomRight() + QPoint(1, 1) == anchor; }

    TestSupport::TemporaryHome home;
    TestSupport::VirtualTime time;
    QWidget host;
    // The host is its parent and deletes it, so it has no deletion of its own.
    ProgressPanel* panel = new ProgressPanel(&host);
    const QPoint anchor{588, 340};
};

// Takes one panel through its whole life twice: arrival, the timed collapse, a click, a
// confirmation and hiding. Only the prominent event opens by itself; from the collapse on, both
// cases must look alike.
TEST_F(ProgressPanelMotionTest, AProminentEventOpensForAWhileAndAQuietOneStaysACircleUntilClicked)
{
    struct Case {
        const char* name;
        bool prominent;
    };
    for (const Case& c : {Case{"prominent", true}, Case{"quiet", false}}) {
        SCOPED_TRACE(c.name);
        panel->apply({QStringLiteral("Updating"), QStringLiteral("12 songs"), c.prominent, false, nullptr, false, false});
        panel->present(false);
        EXPECT_TRUE(panel->isAnimating()) << "it springs up";
        ASSERT_TRUE(settle());
        EXPECT_TRUE(atAnchor());
        EXPECT_EQ(panel->isExpanded(), c.prominent);
        EXPECT_TRUE(c.prominent ? expanded() : collapsed());
        // Brings the timed collapse due. The quiet event has none to run and stays as it was.
        time.advanceSeconds(ProgressPanel::expansionSeconds);
        ASSERT_TRUE(settle());
        EXPECT_TRUE(collapsed()) << "a prominent event closes again";
        EXPECT_TRUE(atAnchor());
        EXPECT_EQ(panel->accessibleName(), QStringLiteral("Updating")) << "its texts hidden, it is still named";
        EXPECT_EQ(panel->accessibleDescription(), QStringLiteral("12 songs"));

        QTest::mouseClick(panel, Qt::LeftButton);
        ASSERT_TRUE(settle());
        EXPECT_TRUE(expanded());
        EXPECT_TRUE(atAnchor()) << "it widens leftwards from its anchor";
        // A confirmation closes it around the checkmark.
        panel->showCompletion(2, {});
        // The two seconds of the confirmation are virtual and have not been advanced, so the
        // checkmark is still up when checked.
        ASSERT_TRUE(settle());
        EXPECT_TRUE(collapsed());
        EXPECT_TRUE(panel->isShowingCompletion());

        panel->hideAway(ProgressDisplay::hideSeconds);
        EXPECT_FALSE(panel->isHidden()) << "it stays in sight while it sinks";
        ASSERT_TRUE(settle());
        // The host is 400 high, so a top edge at 400 or more puts the whole panel below the
        // window.
        EXPECT_GE(panel->y(), host.height());
        panel->finishHiding();
        EXPECT_TRUE(panel->isHidden());
        EXPECT_FALSE(panel->isAnimating());
        // Lets the confirmation's two seconds run out, so nothing from this case comes due in the
        // next.
        time.advanceSeconds(3);
    }
}

// Presenting with the stash on leaves the widget hidden, and taking the stash off makes it rise
// and open as a fresh arrival would.
TEST_F(ProgressPanelMotionTest, AStashedPanelRisesWhenUncoveredAndAnOldCollapseDoesNotCloseANewOpening)
{
    panel->apply({QStringLiteral("Updating"), std::nullopt, true, false, nullptr, false, false});
    panel->present(true);
    EXPECT_TRUE(panel->isHidden());
    panel->setStashed(false);
    EXPECT_FALSE(panel->isHidden());
    ASSERT_TRUE(settle());
    EXPECT_TRUE(atAnchor());
    EXPECT_TRUE(expanded());
    // Closed and opened again by the user before the first opening's time ran out: it stays open.
    time.advanceSeconds(1);
    QTest::mouseClick(panel, Qt::LeftButton);
    QTest::mouseClick(panel, Qt::LeftButton);
    // Passes the moment when the first opening was due to close. That collapse belongs to an
    // opening the clicks have already ended, so it must do nothing.
    time.advanceSeconds(ProgressPanel::expansionSeconds);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(expanded());
    EXPECT_FALSE(panel->isAnimating());
}

// The texts come in with the widening rather than at its end, and go with the narrowing. Stepped through
// the opening's own clock, so no frame timing matters.
TEST_F(ProgressPanelMotionTest, TheTextsFadeInAsThePanelOpensAndOutAsItCloses)
{
    // A quiet event, so the panel settles collapsed and the first toggle in the loop is an
    // opening.
    panel->apply({QStringLiteral("Updating"), QStringLiteral("12 songs"), false, false, nullptr, false, false});
    panel->present(false);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(collapsed());
    // Found by its object name, so renaming the animation in the panel stops this test at the
    // assertion below.
    auto* opening = panel->findChild<QVariantAnimation*>(QStringLiteral("opening"));
    ASSERT_TRUE(opening);
    for (const bool opens : {true, false}) {
        SCOPED_TRACE(opens ? "opening" : "closing");
        panel->toggleExpanded();
        // Paused so that only setCurrentTime moves it; otherwise real time would slip in between
        // two samples.
        opening->pause();
        double lastOpacity = opens ? 0 : 1;
        int lastWidth = panel->width();
        // The ends are left out because the opacity reaches exactly 0 or 1 there, and the checks
        // below ask for values strictly between.
        for (const double along : {0.1, 0.4, 0.7, 0.9}) {
            opening->setCurrentTime(static_cast<int>(along * opening->duration()));
            EXPECT_FALSE(panel->details()->isHidden()) << "at " << along;
            EXPECT_GT(panel->detailsOpacity(), 0.0);
            EXPECT_LT(panel->detailsOpacity(), 1.0);
            // One check serves both directions: while opening each sample must exceed the last,
            // and while closing it must not.
            EXPECT_EQ(panel->detailsOpacity() > lastOpacity, opens) << "the fade follows the width at " << along;
            EXPECT_EQ(panel->width() > lastWidth, opens);
            lastOpacity = panel->detailsOpacity();
            lastWidth = panel->width();
            EXPECT_TRUE(atAnchor());
        }
        // Resumed from 0.9 of the way so the animation ends by itself and the panel reaches its
        // settled state.
        opening->resume();
        ASSERT_TRUE(settle());
        EXPECT_TRUE(opens ? expanded() : collapsed());
        EXPECT_EQ(panel->detailsOpacity(), opens ? 1.0 : 0.0);
        // Settled, the texts are drawn as they are, without the fade's own pass.
        EXPECT_FALSE(panel->details()->graphicsEffect()->isEnabled());
    }
}

// A press shrinks the pill about its centre and the release springs it back, then toggles it; the press
// animates only while it changes.
TEST_F(ProgressPanelMotionTest, APressShrinksThePanelUntilItIsLetGo)
{
    struct Case {
        const char* name;
        bool startsExpanded;
    };
    for (const Case& c : {Case{"collapsed", false}, Case{"expanded", true}}) {
        SCOPED_TRACE(c.name);
        panel->apply({QStringLiteral("Updating"), std::nullopt, false, false, nullptr, false, false});
        panel->present(false);
        // The previous case leaves the panel toggled, so its state is compared with the one wanted
        // and changed only if they differ.
        if (c.startsExpanded != panel->isExpanded())
            panel->toggleExpanded();
        ASSERT_TRUE(settle());
        // Taken once settled and before the press, as both the size and the centre are measured
        // against it.
        const QRect resting = panel->geometry();
        const QPoint centre = resting.center();

        QTest::mousePress(panel, Qt::LeftButton);
        EXPECT_TRUE(panel->isAnimating());
        ASSERT_TRUE(settle());
        EXPECT_DOUBLE_EQ(panel->scale(), ProgressPanel::pressScale);
        // The scaled size is rounded to whole pixels, so a difference of one is allowed.
        EXPECT_NEAR(panel->width(), resting.width() * ProgressPanel::pressScale, 1);
        EXPECT_NEAR(panel->height(), resting.height() * ProgressPanel::pressScale, 1);
        EXPECT_LE((panel->geometry().center() - centre).manhattanLength(), 1) << "it shrinks about its centre";
        EXPECT_EQ(panel->isExpanded(), c.startsExpanded) << "a press alone toggles nothing";

        QTest::mouseRelease(panel, Qt::LeftButton);
        ASSERT_TRUE(settle());
        EXPECT_DOUBLE_EQ(panel->scale(), 1.0);
        // Shrinking about the centre drew the panel's corner away from the anchor; after the
        // release it must be back there, at its new width too.
        EXPECT_TRUE(atAnchor());
        EXPECT_EQ(panel->isExpanded(), !c.startsExpanded);
        EXPECT_FALSE(panel->isAnimating());

        // Hidden fully before the next case, so that its present() is a new arrival and not a call
        // on a panel already up.
        panel->hideAway(ProgressDisplay::hideSeconds);
        ASSERT_TRUE(settle());
        panel->finishHiding();
    }
}

} // namespace
