// Expanding the player: the card follows the finger, resists past its ends and settles by travel and speed.
#include "Tolva/Player/FullScreen/PlayerAnimationCoordinator.h"
#include "Tolva/Player/FullScreen/PlayerExpansion.h"
#include "VeskKit/Motion/Animator.h"

#include "VeskKit/Motion/Animator.h"

#include <QObject>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Tolva;
namespace Expansion = Tolva::PlayerExpansion;

// The expected values fit one curve beyond each end, x·c/(x+c), where x is the distance past the
// end and c the most the card can give. Above 1, c is 0.5 for the card and 1/12 for the artwork;
// below 0, both use 0.25. For progress 2, x is 1: the card gives 0.5/1.5 = 1/3 and the artwork
// (1/12)/(13/12) = 1/13. For progress -1, both give 0.25/1.25 = 0.2 downwards.
TEST(PlayerExpansionTest, TheCardFollowsInsideAndResistsBeyondEitherEnd)
{
    struct Case {
        double progress;
        double eased;
        double artwork;
    };
    // The pairs at 2 and 1000 tell the curve from a plain clamp: the first is still well short of
    // the limit, the second almost on it. NaN has to come out as 0, since a NaN passed on would
    // spread into the geometry computed from it.
    const std::vector<Case> cases{
        {0.0, 0.0, 0.0},
        {0.5, 0.5, 0.5},
        {1.0, 1.0, 1.0},
        {2.0, 1.0 + 1.0 / 3.0, 1.0 + 1.0 / 13.0},
        {1000.0, 1.5 - 0.00025, 1.0 + 1.0 / 12.0},
        {-1.0, -0.2, -0.2},
        {-1000.0, -0.25, -0.25},
        {std::nan(""), 0.0, 0.0},
    };
    for (const Case& c : cases) {
        // The tolerance of 1e-3 is wider than the gap to the limit at ±1000 (about 0.00025 above
        // and 0.00006 below), so those rows check the limit itself; the shape of the curve rests
        // on the rows at 2 and -1.
        EXPECT_NEAR(Expansion::eased(c.progress), c.eased, 1e-3) << c.progress;
        EXPECT_NEAR(Expansion::artworkFactor(c.progress), c.artwork, 1e-3) << c.progress;
    }
    // Pulled up without end, the card rises by at most half its travel and the artwork to 0.9 + 0.1 × 13/12.
    EXPECT_LT(Expansion::placement(1e9, 600).overshoot, 300.0);
    // The scale is 0.9 plus a tenth of the factor, so it is 0.9 collapsed, 1.0 at rest on the card
    // and about 1.00833 at the limit of the pull.
    EXPECT_NEAR(Expansion::artworkScale(Expansion::artworkFactor(1e9)), 0.9 + 0.1 * 13.0 / 12.0, 1e-6);
    // Pulled down, it sinks by at most a quarter of its travel.
    EXPECT_GT(Expansion::placement(-1e9, 600).rise, -150.0);
}

// Pins both resting ends of the morph, then the clamp outside them, the easing curve and the
// placement values that depend on being exactly at rest. A change to a resting measure shows here
// even if the movement in between still looks smooth.
TEST(PlayerExpansionTest, TheRestingLayoutsAreTheMiniPlayerAndTheCard)
{
    const Expansion::Morph collapsed = Expansion::morph(0, 400);
    EXPECT_DOUBLE_EQ(collapsed.miniPlayerAlpha, 1.0);
    EXPECT_DOUBLE_EQ(collapsed.songInfoAlpha, 0.0);
    EXPECT_DOUBLE_EQ(collapsed.labelAlpha, 0.0);
    EXPECT_DOUBLE_EQ(collapsed.sliderScale, 0.24);
    // The lift is counted before the slider's scale is applied: 14.4 / 0.24 gives a lift of 60, of
    // which 14.4 remains once scaled. Changing the scale alone would therefore also move the
    // collapsed slider.
    EXPECT_DOUBLE_EQ(collapsed.sliderLift * collapsed.sliderScale, 14.4);
    EXPECT_DOUBLE_EQ(collapsed.cornerRadius, 24.0);
    // The shift grows with the second argument of the morph: 0.32 × 400 = 128.
    EXPECT_DOUBLE_EQ(collapsed.labelShift, 0.32 * 400);
    const Expansion::Morph expanded = Expansion::morph(1, 400);
    EXPECT_DOUBLE_EQ(expanded.miniPlayerAlpha, 0.0);
    EXPECT_DOUBLE_EQ(expanded.songInfoAlpha, 1.0);
    // Fully expanded, the labels stop at 0.66 and not at full opacity, unlike the song details
    // above.
    EXPECT_DOUBLE_EQ(expanded.labelAlpha, 0.66);
    EXPECT_DOUBLE_EQ(expanded.sliderScale, 1.0);
    EXPECT_DOUBLE_EQ(expanded.sliderLift, 0.0);
    EXPECT_DOUBLE_EQ(expanded.cornerRadius, 28.0);
    EXPECT_NEAR(expanded.shadowOpacity, 0.24, 1e-7);
    // Out of range, the morph holds at the nearest end.
    EXPECT_DOUBLE_EQ(Expansion::morph(1.3, 400).cornerRadius, 28.0);
    // The morph ignores the overshoot that the placement shows, so fades, scales and corners don't
    // run past their resting values while the card is being pulled beyond an end.
    EXPECT_DOUBLE_EQ(Expansion::morph(-0.3, 400).miniPlayerAlpha, 1.0);
    // Both points lie on a quadratic ease: 2 × 0.25² = 0.125 in the first half and 1 − 2 × 0.25² =
    // 0.875 in the second.
    EXPECT_DOUBLE_EQ(Expansion::easeInOut(0.25), 0.125);
    EXPECT_DOUBLE_EQ(Expansion::easeInOut(0.75), 0.875);

    // The slider takes input at exactly 1. Just short of it and pulled past it are both refused,
    // so a drag of the card can't also seek in the song.
    EXPECT_TRUE(Expansion::placement(1, 600).timeSliderTakesInput);
    EXPECT_FALSE(Expansion::placement(0.99, 600).timeSliderTakesInput);
    EXPECT_FALSE(Expansion::placement(1.2, 600).timeSliderTakesInput);
    // Collapsed, the drop is the difference of the two lengths, 900 − 600 = 300, and it is gone
    // once expanded.
    EXPECT_DOUBLE_EQ(Expansion::artworkDrop(0, 900, 600), 300.0);
    EXPECT_DOUBLE_EQ(Expansion::artworkDrop(1, 900, 600), 0.0);
}

// The title block grows out of the mini player's place and the mini player's row grows towards it,
// each by the measures of its screen; at rest on the card everything is at identity.
TEST(PlayerExpansionTest, TheSongDetailsAndTheMiniPlayerMorphByTheScreensMeasures)
{
    // The flags choose between three sets of measures. The height flag changes the shifts, while
    // the four-inch flag changes the horizontal scale of the details and the scale of the mini
    // player.
    struct Case {
        bool tall;
        bool fourInch;
        double infoScaleX;
        QPointF infoShift;
        double miniScale;
        QPointF miniShift;
    };
    // The mini player's growth is not the exact inverse of the details' shrinking: 1 / 0.699 is
    // about 1.43, yet the last row expects 1.4. Changing one measure does not carry the other
    // along.
    const Case cases[] = {
        {true, false, 0.657, {92, -62}, 1.52, {-65.5, 18}},
        {false, false, 0.657, {76, -69}, 1.52, {-55.5, 15.6}},
        {false, true, 0.699, {76, -69}, 1.4, {-55.5, 15.6}},
    };
    for (const Case& c : cases) {
        // The trace number packs both flags: 2 for the tall row, 0 for the plain one and 1 for the
        // four-inch one.
        SCOPED_TRACE(c.tall * 2 + c.fourInch);
        const Expansion::Morph collapsed = Expansion::morph(0, 400, c.tall, c.fourInch);
        EXPECT_NEAR(collapsed.songInfoScale.width(), c.infoScaleX, 1e-12);
        EXPECT_NEAR(collapsed.songInfoScale.height(), 0.64, 1e-12);
        EXPECT_NEAR(collapsed.songInfoShift.x(), c.infoShift.x(), 1e-12);
        EXPECT_NEAR(collapsed.songInfoShift.y(), c.infoShift.y(), 1e-12);
        // The artist and album line has a scale of its own on top of the block's, so its
        // horizontal scale on a tall screen is 0.657 × 1.115, about 0.733.
        EXPECT_NEAR(collapsed.artistAlbumScale, 1.115, 1e-12);
        EXPECT_NEAR(collapsed.artistAlbumShift.x(), -1, 1e-12);
        EXPECT_DOUBLE_EQ(collapsed.miniPlayerScale, 1);
        EXPECT_EQ(collapsed.miniPlayerShift, QPointF());
        EXPECT_DOUBLE_EQ(collapsed.miniSubtitleScale, 1);

        const Expansion::Morph expanded = Expansion::morph(1, 400, c.tall, c.fourInch);
        EXPECT_EQ(expanded.songInfoScale, QSizeF(1, 1));
        EXPECT_EQ(expanded.songInfoShift, QPointF());
        EXPECT_DOUBLE_EQ(expanded.artistAlbumScale, 1);
        EXPECT_NEAR(expanded.miniPlayerScale, c.miniScale, 1e-12);
        EXPECT_NEAR(expanded.miniPlayerShift.x(), c.miniShift.x(), 1e-12);
        EXPECT_NEAR(expanded.miniPlayerShift.y(), c.miniShift.y(), 1e-12);
        EXPECT_NEAR(expanded.miniSubtitleScale, 0.905, 1e-12);
        EXPECT_NEAR(expanded.miniSubtitleShift.y(), 2.25, 1e-12);
    }
}

// The card's glass tint and shadow follow the expansion, by the light or dark style.
TEST(PlayerExpansionTest, TheGlassTintAndShadowFollowTheExpansion)
{
    struct Case {
        double progress;
        bool dark;
        double tint;
        double offset;
        double radius;
    };
    // The halfway row is the mean of the two ends: (0.76 + 0.32) / 2 = 0.54 for the tint, 2.5 for
    // the offset and (72 + 24) / 2 = 48 for the radius. Progress 2 and -1 hold at the nearest end,
    // and NaN counts as collapsed. The style changes the tint but not the shadow.
    const Case cases[] = {
        {0, false, 0.76, 5, 72}, {1, false, 0.32, 0, 24}, {0.5, false, 0.54, 2.5, 48},
        {0, true, 0.36, 5, 72},  {1, true, 0.14, 0, 24},  {2, true, 0.14, 0, 24},
        {-1, false, 0.76, 5, 72}, {std::nan(""), true, 0.36, 5, 72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        const Expansion::Glass glass = Expansion::glass(c.progress, c.dark);
        EXPECT_NEAR(glass.tintAlpha, c.tint, 1e-12);
        EXPECT_NEAR(glass.shadowOffset, c.offset, 1e-12);
        EXPECT_NEAR(glass.shadowRadius, c.radius, 1e-12);
        EXPECT_NEAR(glass.shadowOpacity, 0.24, 1e-12);
    }
}

// A release is decided by possible tap first, then by the direction of a fling, then by the
// distance travelled from where the drag began, with 0.32 as the threshold. From expanded, 0.7 is
// a travel of 0.3 and comes back, while 0.6799 is a travel of 0.3201 and collapses.
TEST(PlayerExpansionTest, AReleasedDragSettlesByItsTravelAndSpeed)
{
    struct Case {
        const char* what;
        bool wasExpanded;
        double progress;
        double initial;
        double velocity; // downwards positive
        bool couldBeTap;
        double target;
        bool blur;
    };
    // The tap row pairs a fast downward speed with a collapsed card to show that the tap wins over
    // the fling. The two rows without blur are those released outside 0 to 1, where the card
    // merely returns to the end it was pulled past.
    const std::vector<Case> cases{
        {"a slow short pull up is undone", false, 0.2, 0, 0, false, 0, true},
        {"a pull past 0.32 expands", false, 0.33, 0, 0, false, 1, true},
        {"any upward fling expands", false, 0.05, 0, -1, false, 1, true},
        {"a barely moved touch expands, whatever the speed", false, 0.001, 0, 5000, true, 1, true},
        {"a pull down from collapsed comes back", false, -0.1, 0, 0, false, 0, false},
        {"a short push down from expanded comes back", true, 0.7, 1, 0, false, 1, true},
        {"just under 1 − 0.32 collapses", true, 0.6799, 1, 0, false, 0, true},
        {"any downward fling collapses", true, 0.99, 1, 10, false, 0, true},
        {"a pull up from expanded settles back", true, 1.3, 1, 0, false, 1, false},
    };
    for (const Case& c : cases) {
        const Expansion::Settle settle = Expansion::settle(c.wasExpanded, c.progress, c.initial, c.velocity, c.couldBeTap);
        EXPECT_DOUBLE_EQ(settle.target, c.target) << c.what;
        EXPECT_EQ(settle.animatesBlur, c.blur) << c.what;
    }
    // Here the travel of 0.5 is past the threshold, so the card is on its way to collapsed and the
    // backdrop must already let touches through.
    EXPECT_FALSE(Expansion::settle(true, 0.5, 1, 0, false).backdropTakesTouches);
    // The settle spring: a response of 0.42 s at damping ratio 0.74, from rest.
    const VeskKit::SpringParameters spring = Expansion::settleSpring();
    EXPECT_NEAR(spring.dampingRatio(), 0.74, 1e-12);
    // The response is the period of the undamped spring, so the angular frequency is 2π / 0.42,
    // about 14.96 radians per second.
    EXPECT_NEAR(spring.angularFrequency(), 2 * M_PI / 0.42, 1e-9);
    EXPECT_DOUBLE_EQ(spring.initialVelocity, 0.0);
    // The second argument has to stay under 4 in either direction, with 4 itself excluded; a first
    // argument of 1 rules out a tap even without movement.
    EXPECT_TRUE(Expansion::staysTap(0, 3.9));
    EXPECT_FALSE(Expansion::staysTap(0, -4));
    EXPECT_FALSE(Expansion::staysTap(1, 0));
}

// At exactly 1.42 the trigger keeps the state it had: unarmed stays unarmed and armed stays armed.
// It arms above that and disarms below it, which is why the earlier state has to be passed in.
TEST(PlayerExpansionTest, APullPastTheTriggerArmsTheModeUnderTheFinger)
{
    struct Case {
        bool wasArmed;
        double progress;
        bool armed;
    };
    for (const Case& c : {Case{false, 1.43, true}, Case{true, 1.41, false}, Case{true, 1.42, true}, Case{false, 1.42, false},
                          Case{false, 0.5, false}})
        EXPECT_EQ(Expansion::armed(c.wasArmed, c.progress), c.armed) << c.wasArmed << " " << c.progress;
    // For 300 the border lies at 199.8, and the border itself belongs to the lyrics; 199.79
    // already gives the queue.
    EXPECT_EQ(Expansion::modeUnder(0.666 * 300, 300), PlayerSecondaryMode::lyrics);
    EXPECT_EQ(Expansion::modeUnder(0.666 * 300 - 0.01, 300), PlayerSecondaryMode::upNext);
    EXPECT_EQ(Expansion::modeUnder(0, 300), PlayerSecondaryMode::upNext);
}

// The drag becomes a ratio, from which both the fade and the decision are taken. A translation of
// 150 gives 150 / 600 × 0.6 = 0.15, so the intro stands at 0.85 and a release leaves the mode;
// 1200 gives 1.2, which collapses the card as well. An upward drag leaves the intro at 1.
TEST(PlayerExpansionTest, ADragDownInAModeScrubsItAwayAndItsReleaseDecides)
{
    struct Case {
        double translation;
        double intro;
        Expansion::Release release;
    };
    // Travel 600: the ratio is translation / 600 × 0.6.
    const std::vector<Case> cases{
        {100, 0.9, Expansion::Release::stays},
        {150, 0.85, Expansion::Release::leaves},
        {500, 0.5, Expansion::Release::leaves},
        {1000, 0.0, Expansion::Release::leaves},
        {1200, 0.0, Expansion::Release::collapses},
        {-80, 1.0, Expansion::Release::stays},
    };
    for (const Case& c : cases) {
        const double ratio = Expansion::dismissProgress(c.translation, 600);
        EXPECT_NEAR(Expansion::introFraction(ratio), c.intro, 1e-9) << c.translation;
        EXPECT_EQ(Expansion::release(ratio), c.release) << c.translation;
    }
    // Both bounds of leaving belong to it: 0.14 already leaves, and 1.0 still leaves where the
    // least bit more collapses.
    EXPECT_EQ(Expansion::release(0.14), Expansion::Release::leaves);
    EXPECT_EQ(Expansion::release(1.0), Expansion::Release::leaves);
    EXPECT_EQ(Expansion::release(1.0001), Expansion::Release::collapses);
    // A travel of zero gives no progress instead of a division by zero.
    EXPECT_DOUBLE_EQ(Expansion::dismissProgress(100, 0), 0.0);
    // Upwards the card resists from where the drag began, never past its limit, and never moves down.
    double last = 0;
    for (double up : {10.0, 100.0, 1000.0, 100000.0}) {
        const double lift = Expansion::upwardRubberBand(-up, 70);
        // Lifts are negative upwards, so a smaller value is a higher card. A longer pull must
        // still raise it, yet by less than the finger moved and by less than the limit of 70.
        EXPECT_LT(lift, last) << up;
        EXPECT_GT(lift, -70.0) << up;
        EXPECT_GT(lift, -up) << up;
        last = lift;
    }
    EXPECT_DOUBLE_EQ(Expansion::upwardRubberBand(40, 70), 0.0);
}

namespace {
using Phase = PlayerAnimationCoordinator::Phase;
using CoordinatorState = PlayerAnimationCoordinator::State;
} // namespace

// Runs the drivers one after another on a single coordinator, comparing the state and the number
// of reports after each step. Of the thirteen steps ten change the state; the late completion, the
// second end of the pan and the repeated entry into the same mode have to stay silent.
TEST(PlayerAnimationCoordinatorTest, EachDriverMovesTheOneStateAndTellsOnlyRealChanges)
{
    PlayerAnimationCoordinator coordinator;
    std::vector<CoordinatorState> told;
    coordinator.stateDidChange = [&told](const CoordinatorState& now, const CoordinatorState&) { told.push_back(now); };
    struct Step {
        std::function<void()> run;
        CoordinatorState expected;
        bool secondary;
    };
    const CoordinatorState enteringUpNext{Phase::enteringSecondary, PlayerSecondaryMode::upNext};
    // Each step starts from the state the previous one left, so the order matters: moving or
    // inserting a step can change what the following ones should expect.
    const std::vector<Step> steps{
        {[&] { coordinator.beginExpansion(true); }, {Phase::expanding, {}}, false},
        {[&] { coordinator.beginTrackingPan(); }, {Phase::trackingPan, {}}, false},
        // The old animator's completion does not end the drag that took over.
        {[&] { coordinator.finishExpansion(); }, {Phase::trackingPan, {}}, false},
        {[&] { coordinator.endTrackingPan(); }, {}, false},
        {[&] { coordinator.endTrackingPan(); }, {}, false},
        {[&] { coordinator.beginSecondaryTransition(true, PlayerSecondaryMode::upNext); }, enteringUpNext, true},
        {[&] { coordinator.beginSecondaryTransition(true, PlayerSecondaryMode::upNext); }, enteringUpNext, true},
        {[&] { coordinator.beginSecondaryTransition(true, PlayerSecondaryMode::lyrics); },
         {Phase::enteringSecondary, PlayerSecondaryMode::lyrics}, true},
        {[&] { coordinator.finishSecondaryTransition(PlayerSecondaryMode::lyrics); },
         {Phase::inSecondary, PlayerSecondaryMode::lyrics}, true},
        // Entering without a mode is leaving.
        {[&] { coordinator.beginSecondaryTransition(true, std::nullopt); }, {Phase::exitingSecondary, {}}, true},
        {[&] { coordinator.resetToIdle(); }, {}, false},
        {[&] { coordinator.beginExpansion(false); }, {Phase::collapsing, {}}, false},
        {[&] { coordinator.finishExpansion(); }, {}, false},
    };
    std::size_t expectedTold = 0;
    // A default state is the idle one that the empty braces in the steps stand for, so the first
    // step counts as a change.
    CoordinatorState before;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        steps[i].run();
        EXPECT_EQ(coordinator.state(), steps[i].expected) << i;
        // The secondary screen counts as active while it is entered, shown and left, so it remains
        // active through the exit until the state returns to idle.
        EXPECT_EQ(coordinator.isSecondaryActive(), steps[i].secondary) << i;
        if (!(steps[i].expected == before))
            ++expectedTold;
        before = steps[i].expected;
        // The count is cumulative, so both a missing report and one sent without a change fail at
        // the step that caused them.
        EXPECT_EQ(told.size(), expectedTold) << i;
    }
}

// Checks that beginning a transition halts the animator held for that kind: it becomes inactive,
// the shown value stays where it was and its completion does not run. The expansion is checked in
// full, the secondary mode by the animator's state alone.
TEST(PlayerAnimationCoordinatorTest, ANewTransitionStopsTheRunningAnimatorOfItsKindWhereItIs)
{
    VeskKit::setAnimationDurationScale(1);
    QObject owner;
    PlayerAnimationCoordinator coordinator;
    double shown = -1;
    bool completed = false;
    auto* first = new VeskKit::PropertyAnimator(&owner, 10.0, 1.0);
    first->setAnimations([&shown](double value) { shown = value; });
    first->addCompletion([&completed](VeskKit::PropertyAnimator::Position) { completed = true; });
    coordinator.beginExpansion(true);
    // The animator is handed over after the transition has begun, because beginning one stops and
    // clears whatever animator the coordinator already holds; assigned earlier, the new one would
    // be stopped too.
    coordinator.expansionAnimator = first;
    first->start();
    // Sets a known point to compare with. No event loop runs between continuing and the next
    // transition, so the value should still be the one at 0.3.
    first->setFractionComplete(0.3);
    first->continueAnimation();
    coordinator.beginExpansion(false);
    // The animator is read here after the coordinator has dropped its pointer, so stopping it must
    // not delete it on the spot.
    EXPECT_EQ(first->state(), VeskKit::PropertyAnimator::State::inactive);
    EXPECT_EQ(coordinator.expansionAnimator, nullptr);
    // A jump to the start or the end on stopping would show here, and on screen as a leap when an
    // expansion is reversed halfway.
    EXPECT_NEAR(shown, first->valueAt(0.3), 1e-9);
    EXPECT_FALSE(completed);

    auto* intro = new VeskKit::PropertyAnimator(&owner, 10.0, 0.84);
    coordinator.beginSecondaryTransition(true, PlayerSecondaryMode::lyrics);
    coordinator.secondaryModeAnimator = intro;
    intro->start();
    coordinator.beginSecondaryTransition(false, std::nullopt);
    EXPECT_EQ(intro->state(), VeskKit::PropertyAnimator::State::inactive);
    VeskKit::setAnimationDurationScale(1);
}
