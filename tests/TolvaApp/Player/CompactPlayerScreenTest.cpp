// The compact player: drags settle by travel and speed, modes open and close, every part reached by keyboard.
#include "PlayerScreensFixture.h"

#include "Tolva/Compact/CompactPlayerScreen.h"
#include "Tolva/Player/Bar/CompactPlayerModeBar.h"
#include "Tolva/Player/Bar/PlayerButtons.h"
#include "Tolva/Player/Bar/PlayerCard.h"
#include "Tolva/Player/EdgeFades.h"
#include "Tolva/Player/FullScreen/PlayerBackdropView.h"
#include "Tolva/Player/FullScreen/PlayerSecondaryModes.h"
#include "Tolva/Player/Lyrics/LyricsPanel.h"
#include "Tolva/Player/Lyrics/TimedLyricsModel.h"
#include "Tolva/Player/PowerSaver.h"
#include "Tolva/Player/UpNext/UpNextList.h"

#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Dispatch/Dispatch.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QScrollBar>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>

using namespace Tolva;
using Phase = PlayerAnimationCoordinator::Phase;

namespace {

// Feeds synthetic mouse events, key presses and button clicks to a CompactPlayerScreen and checks
// the resulting progress, mode, geometry and painted pixels. SetUp() gives the tests a shown
// screen of fixed size with a queue of five songs. send() delivers one mouse event to the card,
// and drag() strings such events into a gesture whose timestamps decide its speed. Most
// expectations are read straight after the action; where work is delivered later, the test calls
// settle() or drives the fixture's clock first. The screen uses the base fixture's player, so it
// has to go before that fixture is torn down.
class CompactPlayerScreenTest : public PlayerScreensTesting::PlayerScreensFixture {
protected:
    void SetUp() override
    {
        PlayerScreensFixture::SetUp();
        screen = std::make_unique<CompactPlayerScreen>(player, powerSaver);
        screen->resize(390, 760);
        screen->show();
        playQueue(songs(5));
    }
    void TearDown() override
    {
        // Destroyed before the base TearDown(), because the screen was built on the fixture's
        // player and should not outlive what that call takes down.
        screen.reset();
        PlayerScreensFixture::TearDown();
    }

    // Sends one left-button event straight to the card, without hit testing, so a point may lie
    // outside the card or even the screen. The point is in the screen's coordinates and is mapped
    // afresh for each event: the card moves under the pointer during a drag, and a local position
    // worked out earlier would be off by that movement.
    void send(QEvent::Type type, QPointF at, qint64 timestamp)
    {
        QWidget* card = screen->card();
        const QPointF local = card->mapFrom(screen.get(), at);
        // A release reports no buttons still held, while a press or move reports the left one, as
        // Qt does for real input.
        QMouseEvent event(type, local, card->mapTo(card->window(), local), card->mapToGlobal(local), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        // The timestamp is in milliseconds and comes from the test, so the speed of a drag does
        // not depend on how fast the test runs.
        event.setTimestamp(quint64(timestamp));
        QApplication::sendEvent(card, &event);
    }
    // A drag on the card in the screen's coordinates: pressed at the first point, moved through the
    // others one step per 100 ms (unless told), released at the last; a pointer that rests there a step
    // first is released without speed, else with the speed of its last step.
    enum class Release { resting, moving };
    // Needs at least one point, since front() and back() are read unchecked. With 100 ms steps,
    // three points and a resting release, the press is at 1000, the moves at 1100 and 1200, the
    // repeated last point at 1300 and the release also at 1300.
    void drag(const std::vector<QPointF>& points, qint64 stepMilliseconds = 100, Release release = Release::resting)
    {
        qint64 now = 1000;
        send(QEvent::MouseButtonPress, points.front(), now);
        for (std::size_t i = 1; i < points.size(); ++i)
            send(QEvent::MouseMove, points[i], now += stepMilliseconds);
        // Repeating the last point makes the final step cover no distance in a whole step of time,
        // which is what brings the speed down to zero.
        if (release == Release::resting)
            send(QEvent::MouseMove, points.back(), now += stepMilliseconds);
        send(QEvent::MouseButtonRelease, points.back(), now);
    }
    // Reads the card's present position, so a point taken while the card is collapsed is stale
    // once it has expanded. Call it again after the card has moved.
    QPointF onCard(double x = 100, double belowTop = 20) const
    {
        return QPointF(x, screen->card()->geometry().top() + belowTop);
    }
    bool anyAnimationRuns() const
    {
        // The search goes through the whole object tree below the screen; an animation with no
        // parent in that tree would not be seen.
        for (QAbstractAnimation* animation : screen->findChildren<QAbstractAnimation*>())
            if (animation->state() == QAbstractAnimation::Running)
                return true;
        return false;
    }

    // Declared before the screen so that it is destroyed after it, and kept here so that a test
    // can switch power saving while the screen is in use.
    std::shared_ptr<PowerSaver> powerSaver = std::make_shared<PowerSaver>();
    std::unique_ptr<CompactPlayerScreen> screen;
};

} // namespace

// Runs several drags in a row on one screen, so each starts from the state the one before left
// behind. The distances are fractions of cardTravel(), which keeps them valid if the heights
// change.
TEST_F(CompactPlayerScreenTest, ADragOnTheCardSettlesByItsTravelOrComesBack)
{
    const double travel = screen->cardTravel();
    const QPointF start = onCard();
    // A slow pull a fifth of the way comes back.
    drag({start, start - QPointF(0, travel * 0.1), start - QPointF(0, travel * 0.2)});
    EXPECT_DOUBLE_EQ(screen->expansionProgress(), 0.0);
    EXPECT_FALSE(screen->modeBar()->isVisible());
    // Past a third it expands, and the card's controls show.
    drag({start, start - QPointF(0, travel * 0.2), start - QPointF(0, travel * 0.4)});
    EXPECT_DOUBLE_EQ(screen->expansionProgress(), 1.0);
    ASSERT_NE(screen->expandedCard(), nullptr);
    EXPECT_TRUE(screen->expandedCard()->isVisible());
    EXPECT_TRUE(screen->modeBar()->isVisible());
    // Fully expanded, the card's top meets the top of the screen, so onCard(100, 200) below gives
    // the point y = 200.
    EXPECT_EQ(screen->card()->geometry().top(), 0);
    // A short push down from expanded released at rest comes back; one released moving down collapses.
    const QPointF top = onCard(100, 200);
    drag({top, top + QPointF(0, travel * 0.1), top + QPointF(0, travel * 0.2)});
    EXPECT_DOUBLE_EQ(screen->expansionProgress(), 1.0);
    // The last step covers 40 points in 10 ms, a fast downward release. The whole push is only 60
    // points, so it is the speed that collapses the card here.
    drag({top, top + QPointF(0, 20), top + QPointF(0, 60)}, 10, Release::moving);
    EXPECT_DOUBLE_EQ(screen->expansionProgress(), 0.0);
    EXPECT_FALSE(screen->expandedCard()->isVisible());
    // A short pull up released moving up expands, however short.
    drag({onCard(), onCard() - QPointF(0, 10), onCard() - QPointF(0, 20)}, 100, Release::moving);
    EXPECT_DOUBLE_EQ(screen->expansionProgress(), 1.0);
    // Puts the card back without a gesture, so that the next drag starts from the mini player.
    screen->setExpansionProgress(0.0, true);
    // A touch on the mini player that barely moves expands it, even released moving down.
    drag({onCard(), onCard() - QPointF(0, 3.5), onCard() - QPointF(0, 3)}, 10, Release::moving);
    EXPECT_DOUBLE_EQ(screen->expansionProgress(), 1.0);
    // A settled gesture must leave nothing behind: an idle coordinator and no pan still being
    // tracked.
    EXPECT_EQ(screen->coordinator().state().phase, Phase::idle);
    EXPECT_FALSE(screen->isTrackingPan());
}

// Sends the events one by one instead of through drag(), because the state between moves matters:
// the potential mode follows the finger while the trigger is armed, and the current mode changes
// at the release.
TEST_F(CompactPlayerScreenTest, APullPastTheExpandedCardOpensTheModeUnderTheFinger)
{
    screen->setExpansionProgress(1.0, true);
    const double travel = screen->cardTravel();
    PlayerSecondaryModes& modes = screen->secondaryModes();
    // Right of two thirds: lyrics. Pulled back under the trigger before release: nothing opens.
    const QPointF right(300, 300);
    send(QEvent::MouseButtonPress, right, 0);
    send(QEvent::MouseMove, right - QPointF(0, travel * 0.5), 100);
    EXPECT_TRUE(screen->isSecondaryTriggerArmed());
    EXPECT_EQ(modes.potentialMode(), PlayerSecondaryMode::lyrics);
    // The button is already checked while the mode is merely potential, so the bar previews what a
    // release would open.
    EXPECT_TRUE(screen->modeBar()->rightButton()->isChecked());
    // Three different impacts tell the events apart: 0.6 when the trigger arms, 0.3 when the
    // finger crosses to the other mode while armed, and 0.42 when it drops back below the trigger.
    EXPECT_DOUBLE_EQ(modes.lastImpact(), 0.6);
    send(QEvent::MouseMove, QPointF(100, right.y() - travel * 0.5), 200);
    EXPECT_EQ(modes.potentialMode(), PlayerSecondaryMode::upNext);
    EXPECT_TRUE(screen->modeBar()->leftButton()->isChecked());
    EXPECT_DOUBLE_EQ(modes.lastImpact(), 0.3);
    // The trigger lies between 0.3 and 0.5 of the travel, so going from 0.5 back to 0.3 disarms
    // it.
    send(QEvent::MouseMove, QPointF(100, right.y() - travel * 0.3), 300);
    EXPECT_FALSE(screen->isSecondaryTriggerArmed());
    EXPECT_DOUBLE_EQ(modes.lastImpact(), 0.42);
    // The same point a second later takes the speed out of the gesture, so the release is judged
    // by its position.
    send(QEvent::MouseMove, QPointF(100, right.y() - travel * 0.3), 1300);
    send(QEvent::MouseButtonRelease, QPointF(100, right.y() - travel * 0.3), 1300);
    EXPECT_EQ(modes.currentMode(), std::nullopt);
    EXPECT_DOUBLE_EQ(screen->expansionProgress(), 1.0);

    // The same pull, now released while still armed. Steps of 1000 ms keep it slow, so the mode
    // opens through the trigger and not through a flick.
    drag({right, right - QPointF(0, travel * 0.3), right - QPointF(0, travel * 0.5)}, 1000);
    EXPECT_EQ(modes.currentMode(), PlayerSecondaryMode::lyrics);
    EXPECT_EQ(screen->coordinator().state().mode, PlayerSecondaryMode::lyrics);
    EXPECT_TRUE(screen->coordinator().isSecondaryActive());
    EXPECT_DOUBLE_EQ(modes.pose(), 1.0);
    EXPECT_TRUE(modes.container()->isVisible());
    EXPECT_TRUE(modes.lyricsPanel()->isVisible());
    EXPECT_EQ(modes.titleLabel()->text(), QStringLiteral("Lyrics"));
    EXPECT_TRUE(screen->modeBar()->rightButton()->isChecked());
    EXPECT_FALSE(screen->expandedCard()->isVisible());
    // The card folds into a header above the mode's content.
    EXPECT_EQ(modes.container()->geometry().top(), screen->card()->geometry().top() + int(screen->height() - screen->cardTravel()));
}

// One button does different things depending on the mode: a click opens its mode, switches to it
// from the other one, or leaves it if it is already open.
TEST_F(CompactPlayerScreenTest, TheModeBarSwitchesLeavesAndClosesInTurn)
{
    screen->setExpansionProgress(1.0, true);
    PlayerSecondaryModes& modes = screen->secondaryModes();
    CompactPlayerModeBar* bar = screen->modeBar();
    bar->leftButton()->click();
    EXPECT_EQ(modes.currentMode(), PlayerSecondaryMode::upNext);
    EXPECT_TRUE(modes.upNextList()->isVisible());
    // A copy, not a reference, so that the state after the switch can be compared with the state
    // on entry. The phase stays enteringSecondary while the mode is open and returns to idle once
    // it is left.
    const PlayerAnimationCoordinator::State entered = screen->coordinator().state();
    EXPECT_EQ(entered.phase, Phase::enteringSecondary);
    // To the other mode at once: the header and content change, the state does not.
    bar->rightButton()->click();
    EXPECT_EQ(modes.currentMode(), PlayerSecondaryMode::lyrics);
    EXPECT_EQ(modes.titleLabel()->text(), QStringLiteral("Lyrics"));
    EXPECT_FALSE(modes.upNextList()->isVisible());
    EXPECT_FALSE(bar->leftButton()->isChecked());
    EXPECT_TRUE(bar->rightButton()->isChecked());
    EXPECT_EQ(screen->coordinator().state(), entered);
    // The selected button again leaves the mode; close then collapses the player.
    bar->rightButton()->click();
    EXPECT_EQ(modes.currentMode(), std::nullopt);
    EXPECT_FALSE(bar->rightButton()->isChecked());
    EXPECT_FALSE(modes.container()->isVisible());
    EXPECT_EQ(screen->coordinator().state().phase, Phase::idle);
    EXPECT_TRUE(screen->expandedCard()->isVisible());
    EXPECT_DOUBLE_EQ(screen->expansionProgress(), 1.0);
    // With no mode open, the middle button acts on the player itself and collapses it.
    bar->middleButton()->click();
    EXPECT_DOUBLE_EQ(screen->expansionProgress(), 0.0);

    // Collapsing from a mode leaves the mode first.
    screen->setExpansionProgress(1.0, true);
    bar->leftButton()->click();
    // A single call has to do both steps, leaving the mode and collapsing, and no animation may be
    // left running after it.
    screen->toggle(false);
    EXPECT_EQ(modes.currentMode(), std::nullopt);
    EXPECT_DOUBLE_EQ(screen->expansionProgress(), 0.0);
    EXPECT_FALSE(anyAnimationRuns());
}

// Runs the same gesture over three distances from a freshly opened mode, checking first the intro
// under the finger and then the outcome of the release.
TEST_F(CompactPlayerScreenTest, ADragInAModeScrubsItsIntroAndItsReleaseKeepsLeavesOrCollapses)
{
    screen->setExpansionProgress(1.0, true);
    PlayerSecondaryModes& modes = screen->secondaryModes();
    // The two heights cancel, leaving cardTravel() less the mode bar's height: the distance from
    // the folded header down to the mode bar.
    const double travel = screen->height() - CompactPlayerModeBar::barHeight - (screen->height() - screen->cardTravel());
    const QPointF header(100, 20);
    struct Case {
        const char* what;
        double down; // of the travel
        std::optional<PlayerSecondaryMode> mode;
        double progress;
    };
    for (const Case& c : {Case{"a short drag keeps the mode", 0.2, PlayerSecondaryMode::upNext, 1.0},
                          Case{"a longer one leaves it", 1.0, std::nullopt, 1.0},
                          Case{"past the whole travel the player collapses", 1.8, std::nullopt, 0.0}}) {
        screen->setExpansionProgress(1.0, true);
        screen->modeBar()->leftButton()->click();
        ASSERT_EQ(modes.currentMode(), PlayerSecondaryMode::upNext) << c.what;
        send(QEvent::MouseButtonPress, header, 0);
        send(QEvent::MouseMove, header + QPointF(0, travel * c.down), 1000);
        // While it lasts the drag plays the intro back.
        const double dismissed = travel * c.down / travel * 0.6;
        EXPECT_NEAR(modes.introAnimator()->fractionComplete(), std::max(0.0, 1 - dismissed), 1e-9) << c.what;
        send(QEvent::MouseButtonRelease, header + QPointF(0, travel * c.down), 1000);
        EXPECT_EQ(modes.currentMode(), c.mode) << c.what;
        EXPECT_DOUBLE_EQ(screen->expansionProgress(), c.progress) << c.what;
        EXPECT_EQ(modes.container()->isVisible(), c.mode.has_value()) << c.what;
        EXPECT_EQ(screen->coordinator().isSecondaryActive(), c.mode.has_value()) << c.what;
        // A kept mode must return to its full pose, undoing what the drag had played back.
        if (c.mode) {
            EXPECT_DOUBLE_EQ(modes.pose(), 1.0) << c.what;
        }
        // The first case ends with up next still open. Without this reset the next click on its
        // button would leave the mode instead of opening it, and the ASSERT above would fail.
        modes.setMode(std::nullopt);
    }
}

// The pointer goes 360 points up in steps of 60, from y = 20 to far above the screen, while the
// card follows by less than a mini player's height.
TEST_F(CompactPlayerScreenTest, AnUpwardDragInAModeLiftsTheCardALittleAndLetsItBack)
{
    screen->setExpansionProgress(1.0, true);
    screen->modeBar()->rightButton()->click();
    const QPointF header(100, 20);
    send(QEvent::MouseButtonPress, header, 0);
    int lastTop = 0;
    for (int step = 1; step <= 6; ++step) {
        send(QEvent::MouseMove, header - QPointF(0, 60.0 * step), 16 * step);
        const int top = screen->card()->geometry().top();
        // Equal tops are allowed, because the lift grows slowly and is read in whole points; what
        // must not happen is the card sinking while the finger still rises.
        EXPECT_LE(top, lastTop) << step;
        // Measured from the drag's start, never beyond a mini player's height, whatever the number of moves.
        EXPECT_GT(top, -int(screen->height() - screen->cardTravel())) << step;
        lastTop = top;
    }
    EXPECT_LT(lastTop, 0);
    // Released at the point of the last move but about 100 ms later. The card returns to the top
    // and the mode stays as it was.
    send(QEvent::MouseButtonRelease, header - QPointF(0, 360), 200);
    EXPECT_EQ(screen->card()->geometry().top(), 0);
    EXPECT_EQ(screen->secondaryModes().currentMode(), PlayerSecondaryMode::lyrics);
    EXPECT_DOUBLE_EQ(screen->secondaryModes().pose(), 1.0);
}

TEST_F(CompactPlayerScreenTest, EveryPartIsReachedByKeyboard)
{
    screen->card()->setFocus();
    QTest::keyClick(screen->card(), Qt::Key_Return);
    EXPECT_DOUBLE_EQ(screen->expansionProgress(), 1.0);
    // The modes are buttons in the tab chain; Escape leaves a mode, then collapses.
    CompactPlayerModeBar* bar = screen->modeBar();
    // The casts give the list a single element type. The policy is masked because a button may
    // accept focus by click as well as by Tab.
    for (QWidget* button : {static_cast<QWidget*>(bar->leftButton()), static_cast<QWidget*>(bar->middleButton()),
                            static_cast<QWidget*>(bar->rightButton())})
        EXPECT_EQ(button->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    bar->leftButton()->setFocus();
    QTest::keyClick(bar->leftButton(), Qt::Key_Space);
    EXPECT_EQ(screen->secondaryModes().currentMode(), PlayerSecondaryMode::upNext);
    EXPECT_EQ(screen->secondaryModes().actionButton()->text(), QStringLiteral("Clear"));
    // Escape goes to the focused button and not to the card, so it has to work from inside the
    // mode bar. Its first press leaves the mode and the second collapses the player.
    QTest::keyClick(bar->leftButton(), Qt::Key_Escape);
    EXPECT_EQ(screen->secondaryModes().currentMode(), std::nullopt);
    QTest::keyClick(bar->leftButton(), Qt::Key_Escape);
    EXPECT_DOUBLE_EQ(screen->expansionProgress(), 0.0);
}

// Goes through the header's menu as a user would, then checks the queue itself and not just the
// list on show.
TEST_F(CompactPlayerScreenTest, ClearingUpNextFromItsHeaderKeepsTheCurrentSong)
{
    screen->setExpansionProgress(1.0, true);
    screen->modeBar()->leftButton()->click();
    QToolButton* action = screen->secondaryModes().actionButton();
    // The menu is built as it opens.
    QMenu* menu = action->menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->actions().isEmpty());
    // Emitting the signal by hand fills the menu without popping it up, which would put a real
    // window on the screen. The action exists only after this, so it is looked up afterwards.
    emit menu->aboutToShow();
    QAction* clear = menu->findChild<QAction*>(QStringLiteral("clearUpcoming"));
    ASSERT_NE(clear, nullptr);
    clear->trigger();
    settle();
    EXPECT_EQ(queue->currentSong()->title(), QStringLiteral("Song 0"));
    EXPECT_EQ(queue->remainingCount(), 0);
    // Of the five songs from SetUp(), the four upcoming ones are gone and the current one remains.
    EXPECT_EQ(queue->active().size(), 1u);
}

// Two conditions are checked apart: isFollowingTime() tells whether the lyrics are the mode on
// show, and the player's timer tells whether there is playback time to follow.
TEST_F(CompactPlayerScreenTest, TheLyricsFollowTheSongAndTheTimeOnlyWhileShownAndPlaying)
{
    screen->setExpansionProgress(1.0, true);
    PlayerSecondaryModes& modes = screen->secondaryModes();
    screen->modeBar()->rightButton()->click();
    ASSERT_NE(modes.lyricsPanel(), nullptr);
    EXPECT_EQ(modes.lyricsPanel()->song(), queue->currentSong());
    EXPECT_TRUE(modes.isFollowingTime());
    EXPECT_TRUE(player->hasActiveTimer());
    player->skipToNext();
    settle();
    EXPECT_EQ(modes.lyricsPanel()->song()->title(), QStringLiteral("Song 1"));
    player->pause();
    settle();
    EXPECT_FALSE(player->hasActiveTimer());
    // Up next in its place, or no mode: the lyrics follow nothing.
    screen->modeBar()->leftButton()->click();
    EXPECT_FALSE(modes.isFollowingTime());
    screen->modeBar()->rightButton()->click();
    // The player is still paused here, so following resumes as soon as the lyrics show, without
    // waiting for playback.
    EXPECT_TRUE(modes.isFollowingTime());
    screen->modeBar()->middleButton()->click();
    EXPECT_FALSE(modes.isFollowingTime());
    player->skipToNext();
    settle();
    EXPECT_EQ(modes.lyricsPanel()->song()->title(), QStringLiteral("Song 1")); // not shown: left alone
}

// Interrupts a movement that is really in progress, then repeats the changes without durations;
// neither may leave an animation behind.
TEST_F(CompactPlayerScreenTest, AScreenAtRestRunsNoTimer)
{
    // At a scale of 1 the movement takes real time, so toggle(true) returns with an animation
    // still running. The scale is set back to 0 below, so that later movements finish without
    // waiting.
    VeskKit::setAnimationDurationScale(1);
    screen->toggle(true);
    EXPECT_TRUE(anyAnimationRuns());
    screen->toggle(false); // a new movement stops the old one where it is
    VeskKit::setAnimationDurationScale(0);
    screen->toggle(true);
    screen->modeBar()->rightButton()->click();
    screen->toggle(false);
    // Lets callbacks still waiting on the fixture's clock run first, since one of them could start
    // an animation late.
    time.runPending();
    EXPECT_FALSE(anyAnimationRuns());
    EXPECT_DOUBLE_EQ(screen->expansionProgress(), 0.0);
}

// Tests plain functions, so it uses no fixture and no screen. The top fades when the offset is
// above 0, the bottom while offset plus view is less than content: 10 + 400 < 1000 fades it, 600 +
// 400 = 1000 does not.
TEST(EdgeFadesTest, TheTopFadesOnceScrolledAndTheBottomUntilTheEnd)
{
    struct Case {
        double offset, content, view;
        EdgeFadeState state;
    };
    const Case cases[] = {
        {0, 1000, 400, {false, true}},   // at the start of a long list
        {10, 1000, 400, {true, true}},   // scrolled a little
        {600, 1000, 400, {true, false}}, // at its end
        {0, 300, 400, {false, false}},   // shorter than its view: no fade at all
    };
    for (const Case& c : cases)
        EXPECT_EQ(edgeFadeState(c.offset, c.content, c.view), c.state) << c.offset << " " << c.content;
    // Each faded edge is clear at the border and opaque 42 points in.
    const QGradientStops stops = edgeFadeMask({true, false}, 420).stops();
    ASSERT_EQ(stops.size(), 4);
    EXPECT_DOUBLE_EQ(stops[1].first, 0.1);
    EXPECT_DOUBLE_EQ(stops[2].first, 0.9);
    EXPECT_EQ(stops[0].second.alpha(), 0);
    EXPECT_EQ(stops[3].second.alpha(), 255);
    // Unlimited, 42 points of 30 would put the inner stops at 1.4 and -0.4, out of range and in
    // the wrong order.
    const QGradientStops tiny = edgeFadeMask({true, true}, 30).stops(); // never past the middle
    EXPECT_LE(tiny[1].first, tiny[2].first);
}

// Ties the fade state to a real list: it has to follow the scroll bar without a further call.
TEST_F(CompactPlayerScreenTest, UpNextFadesItsEdgesAsItScrolls)
{
    // Replaces the five songs from SetUp() with a queue long enough to need scrolling.
    playQueue(songs(80));
    screen->setExpansionProgress(1.0, true);
    screen->modeBar()->leftButton()->click();
    settle();
    PlayerSecondaryModes& modes = screen->secondaryModes();
    QListView* list = modes.upNextList()->view();
    EXPECT_EQ(modes.edgeFades().state(), (EdgeFadeState{false, true}));
    // Rows are laid out in batches: scroll until the end stays the end.
    QScrollBar* bar = list->verticalScrollBar();
    // Processing events may lay out more rows and raise the maximum, so the old end is no longer
    // the end. The loop is bounded, and the ASSERT after it catches a list that did not come to
    // rest in ten tries.
    for (int tries = 0; tries < 10; ++tries) {
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(modes.edgeFades().state(), (EdgeFadeState{true, false}));
    // Ensures that half the maximum lies strictly between both ends, where both edges fade.
    ASSERT_GT(bar->maximum(), 2);
    bar->setValue(bar->maximum() / 2);
    EXPECT_EQ(modes.edgeFades().state(), (EdgeFadeState{true, true}));
    auto* mask = qobject_cast<QGraphicsOpacityEffect*>(modes.content()->graphicsEffect());
    ASSERT_NE(mask, nullptr);
    // opacityMask() returns a brush by value and gradient() points into it, so the chain stays in
    // one expression while that brush is alive.
    EXPECT_EQ(mask->opacityMask().gradient()->stops().front().second.alpha(), 0);
}

// Compares the row's transforms with hand-worked values at three stages of the collapse, and its
// layout geometry with that of the expanded card.
TEST_F(CompactPlayerScreenTest, TheTimeRowMorphsThroughPaintTransformsWithoutMovingInItsLayout)
{
    screen->setExpansionProgress(1.0, true);
    PlayerCard* card = screen->expandedCard();
    ASSERT_NE(card, nullptr);
    const QRect slider = card->timeSliderBar()->geometry();
    const QRect elapsed = card->timeElapsedLabel()->geometry();
    const QPointF centre = QRectF(card->timeSliderBar()->rect()).center();
    struct Case {
        double progress;
        double scale;
        double labelAlpha;
        double labelShift; // of the elapsed label, rightwards
    };
    const double w = screen->width();
    // With q = 1 - progress, the movement done is 2q²: 0.125 at q = 0.25 and 0.5 at q = 0.5. The
    // scale is then 0.905 and 0.62, and at a width of 390 the labels shift by 15.6 and 62.4. The
    // labels have faded out completely by halfway.
    const Case cases[] = {
        {1.0, 1.0, 0.66, 0},
        {0.75, 0.24 + 0.76 * 0.875, 0.66 * 0.25, 0.32 * w * 0.125},
        {0.5, 0.24 + 0.76 * 0.5, 0, 0.32 * w * 0.5},
    };
    for (const Case& c : cases) {
        screen->setExpansionProgress(c.progress, false);
        const double q = 1 - c.progress;
        const QTransform slid = card->timeSliderPaintTransform();
        const QPointF moved = slid.map(centre);
        EXPECT_NEAR(slid.m11(), c.scale, 1e-9) << c.progress;
        // The slider rises as it shrinks: 0.62 × 60 × 0.25 = 9.3 points at halfway. Its centre
        // keeps its x, so the scaling is about the middle.
        EXPECT_NEAR(moved.y() - centre.y(), -c.scale * 60 * q * q, 1e-9) << c.progress;
        EXPECT_NEAR(moved.x(), centre.x(), 1e-9);
        EXPECT_NEAR(card->timeLabelOpacity(), c.labelAlpha, 1e-9) << c.progress;
        // True asks for the elapsed label, which moves right; the other moves left by the same
        // amount, so both close in on the centre.
        EXPECT_NEAR(card->timeLabelPaintTransform(true).dx(), c.labelShift, 1e-9) << c.progress;
        EXPECT_NEAR(card->timeLabelPaintTransform(false).dx(), -c.labelShift, 1e-9) << c.progress;
        // Painted, not laid out again.
        EXPECT_EQ(card->timeSliderBar()->geometry(), slider);
        EXPECT_EQ(card->timeElapsedLabel()->geometry(), elapsed);
    }
    // Pulled past expanded, the row rests as expanded.
    screen->setExpansionProgress(1.3, false);
    EXPECT_TRUE(card->timeSliderPaintTransform().isIdentity());
}

// Follows the backdrop through artwork, power saving and collapse, checking at each stage whether
// it turns.
TEST_F(CompactPlayerScreenTest, TheExpandedCardShowsTheArtworksTurningPictureAsStrongAsTheExpansion)
{
    screen->setExpansionProgress(1.0, true);
    PlayerCard* card = screen->expandedCard();
    ASSERT_NE(card, nullptr);
    PlayerBackdropView* backdrop = card->backdrop();
    ASSERT_NE(backdrop, nullptr);
    EXPECT_FALSE(backdrop->isRegularWidth()); // the narrow twirl and the 42 s turn
    QImage art(300, 300, QImage::Format_RGB32);
    art.fill(QColor(220, 30, 30));
    card->setArtwork(art);
    // The picture is prepared in the background, so the test waits for that work first and calls
    // settle() after it, when the result is there to be taken up.
    VeskKitCore::waitForBackgroundWork();
    settle();
    ASSERT_FALSE(backdrop->picture().isNull());
    EXPECT_TRUE(backdrop->isTurning());
    const auto corner = [&] { return card->grab().toImage().pixelColor(2, 2); };
    const QColor shown = corner();
    // A margin of 20 and not an exact colour, because the tint changes the artwork's red.
    EXPECT_GT(shown.red(), shown.blue() + 20); // the red picture under the tint
    // The screen's power saving stills the picture, and lets it turn again once over.
    powerSaver->setSavingPower(true);
    VeskKitCore::waitForBackgroundWork();
    settle();
    EXPECT_EQ(backdrop->mode(), PlayerBackdrop::Mode::staticArtwork);
    EXPECT_FALSE(backdrop->isTurning());
    powerSaver->setSavingPower(false);
    VeskKitCore::waitForBackgroundWork();
    settle();
    EXPECT_TRUE(backdrop->isTurning());
    screen->setExpansionProgress(0.5, false);
    EXPECT_DOUBLE_EQ(card->backdropFraction(), 0.5);
    // Half open, the picture still shows at half strength but stands still.
    EXPECT_FALSE(backdrop->isTurning()); // only once nearly open
    screen->setExpansionProgress(0.0, true);
    EXPECT_FALSE(backdrop->isTurning());
}

// Checks that the mask neither hides a change of line nor alters what is painted in the middle of
// the lyrics.
TEST_F(CompactPlayerScreenTest, TheFadedLyricsShowTheCurrentLineAsTheyWouldWithoutTheFades)
{
    TimedLyrics lyrics;
    for (int line = 0; line < 8; ++line)
        lyrics.lines.push_back({4.0 + 5 * line, QStringLiteral("Line number %1 of the song").arg(line)});
    queue->currentSong()->setTimedLyrics(lyrics);
    screen->setExpansionProgress(1.0, true);
    PlayerSecondaryModes& modes = screen->secondaryModes();
    screen->modeBar()->rightButton()->click();
    settle();
    ASSERT_NE(modes.lyricsPanel()->timedModel(), nullptr);
    const QImage before = modes.content()->grab().toImage();
    modes.lyricsPanel()->timedModel()->updateCurrentLine(20.5);
    settle();
    const QImage faded = modes.content()->grab().toImage();
    EXPECT_NE(faded, before); // the new current line shows through the fades
    // Switches off the effect alone, so that the second picture has the same content and size and
    // can be compared pixel by pixel.
    modes.content()->graphicsEffect()->setEnabled(false);
    const QImage plain = modes.content()->grab().toImage();
    // Away from the faded edges, what the lyrics paint (the faded picture's opaque pixels; the page
    // behind them is not part of it) is what they paint without the fades.
    const int middle = plain.height() / 2;
    int painted = 0;
    for (int y = middle - 60; y < middle + 60; ++y)
        for (int x = 10; x < plain.width() - 10; ++x) {
            if (qAlpha(faded.pixel(x, y)) < 255)
                continue;
            ++painted;
            // An ASSERT stops at the first difference, where an EXPECT could report thousands of
            // pixels.
            ASSERT_EQ(faded.pixel(x, y), plain.pixel(x, y)) << x << "," << y;
        }
    // Guards against an empty comparison: if the loop had skipped nearly every pixel as
    // transparent, it would have passed without proving anything.
    EXPECT_GT(painted, 100);
}
