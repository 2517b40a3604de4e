// Property animators end where they say, scrub and stop cleanly, and run a timer only while running.
#include "VeskKit/Motion/Animator.h"
#include "VeskKit/Motion/PropertyAnimator.h"

#include <QObject>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace VeskKit;
using Position = PropertyAnimator::Position;
using State = PropertyAnimator::State;

namespace {

// Drives PropertyAnimator through its runs, its pauses and its timing curve. The fixture sets the
// global animation scale to 0, so start() reaches the end before it returns and a test can check
// the result on its next line, with no event loop. make() wires an animator to two shared vectors:
// values receives what the body is given, ends the completion positions. The curve tests skip
// make() and sample valueAt() directly.
class PropertyAnimatorTest : public ::testing::Test {
protected:
    void SetUp() override { setAnimationDurationScale(0); }
    void TearDown() override { setAnimationDurationScale(1); }

    // An animator whose body records the values it was given and whose completion records where it ended.
    PropertyAnimator* make(double seconds = 0.5, double damping = 1.0)
    {
        // Parented to the fixture's owner, so animators from earlier loop rounds live on until the
        // fixture goes, and tests never delete them.
        auto* animator = new PropertyAnimator(&owner, seconds, damping);
        animator->setAnimations([this](double value) { values.push_back(value); });
        animator->addCompletion([this](Position position) { ends.push_back(position); });
        return animator;
    }

    QObject owner;
    std::vector<double> values;
    std::vector<Position> ends;
};

} // namespace

TEST_F(PropertyAnimatorTest, ARunEndsAtItsEndOrStartAndTellsWhere)
{
    struct Case {
        bool reversed;
        double startFraction;
        double value;
        Position end;
    };
    for (const Case& c : {Case{false, 0.0, 1.0, Position::end}, Case{true, 0.6, 0.0, Position::start}}) {
        // Both rounds write into the same vectors, so the first round's records must go before the
        // second is checked.
        values.clear();
        ends.clear();
        PropertyAnimator* animator = make();
        // The starting fraction is set before the direction: the second case stands at 0.6, is
        // reversed, and so runs down to 0.0 and reports start.
        animator->setFractionComplete(c.startFraction);
        animator->setReversed(c.reversed);
        animator->start();
        ASSERT_FALSE(values.empty());
        EXPECT_DOUBLE_EQ(values.back(), c.value) << c.reversed;
        // Comparing the whole vector also proves that the completion ran exactly once.
        EXPECT_EQ(ends, std::vector<Position>{c.end}) << c.reversed;
        EXPECT_EQ(animator->state(), State::inactive);
    }
}

TEST_F(PropertyAnimatorTest, OnePausedAtItsEndCanBeScrubbedBackAndContinuedWithoutCompleting)
{
    PropertyAnimator* animator = make(0.64, 0.84);
    animator->setPausesOnCompletion(true);
    animator->start();
    EXPECT_DOUBLE_EQ(values.back(), 1.0);
    EXPECT_TRUE(ends.empty());
    EXPECT_EQ(animator->state(), State::active);
    EXPECT_FALSE(animator->isRunning());

    animator->setFractionComplete(0.25);
    EXPECT_DOUBLE_EQ(animator->fractionComplete(), 0.25);
    // The body receives the curve's value at the fraction, not the fraction 0.25 itself.
    EXPECT_DOUBLE_EQ(values.back(), animator->valueAt(0.25));
    EXPECT_GT(values.back(), 0.0);
    EXPECT_LT(values.back(), 1.0);
    animator->setFractionComplete(std::nan("")); // ignored
    EXPECT_DOUBLE_EQ(animator->fractionComplete(), 0.25);

    // Pausing on completion still applies to a continued run, so it arrives at 1.0 again, stays
    // active and reports no end.
    animator->continueAnimation(0.75);
    EXPECT_DOUBLE_EQ(values.back(), 1.0);
    EXPECT_TRUE(ends.empty());
    EXPECT_EQ(animator->state(), State::active);
}

TEST_F(PropertyAnimatorTest, AStoppedAnimatorStaysWhereItIsAndNeverCompletes)
{
    PropertyAnimator* animator = make();
    animator->setFractionComplete(0.4);
    const double shown = values.back();
    animator->stop();
    EXPECT_EQ(animator->state(), State::inactive);
    // At scale 0 an accepted start would push 1.0 and record an end at once, so the two checks
    // below would catch it.
    animator->start(); // an animator that was stopped does not start again
    EXPECT_DOUBLE_EQ(values.back(), shown);
    EXPECT_TRUE(ends.empty());
}

TEST_F(PropertyAnimatorTest, ARunningAnimatorUsesATimerOnlyWhileItRuns)
{
    // Needs real time: at scale 0 the ten-second run would be over inside start(), leaving nothing
    // to pause.
    setAnimationDurationScale(1);
    PropertyAnimator* animator = make(10.0);
    animator->start();
    EXPECT_TRUE(animator->isRunning());
    EXPECT_EQ(animator->findChildren<QAbstractAnimation*>().size(), 1);
    animator->pause();
    EXPECT_FALSE(animator->isRunning());
    // Either outcome is accepted, the timer deleted or kept but stopped; isEmpty() comes first so
    // that front() is not called on an empty list.
    EXPECT_TRUE(animator->findChildren<QAbstractAnimation*>().isEmpty() ||
                animator->findChildren<QAbstractAnimation*>().front()->state() == QAbstractAnimation::Stopped);
    EXPECT_TRUE(ends.empty());
}

TEST_F(PropertyAnimatorTest, ItsCurveStartsAtRestAndArrivesExactly)
{
    for (double damping : {1.0, 0.84, 0.74}) {
        PropertyAnimator animator(nullptr, 0.5, damping);
        EXPECT_DOUBLE_EQ(animator.valueAt(0), 0.0) << damping;
        // A spring only approaches its target, so exactly 1.0 has to be forced at the end; the
        // 0.999 check keeps that last jump within 0.01.
        EXPECT_DOUBLE_EQ(animator.valueAt(1), 1.0) << damping;
        EXPECT_NEAR(animator.valueAt(0.999), 1.0, 0.01) << damping;
        EXPECT_LT(animator.valueAt(0.05), animator.valueAt(0.3)) << damping;
    }
    // Critically damped, it never overshoots.
    PropertyAnimator critical(nullptr, 0.5, 1.0);
    for (double f = 0; f <= 1.0; f += 0.01)
        EXPECT_LE(critical.valueAt(f), 1.0 + 1e-12) << f;
}

TEST_F(PropertyAnimatorTest, ASpringDecidesItsOwnDuration)
{
    // The settle spring of a released drag: response 0.42 s, damping ratio 0.74.
    SpringParameters spring;
    // With a mass of 1 this gives a stiffness of about 223.8 and a damping of about 22.1, which is
    // 0.74 of the critical 2 * sqrt(223.8), about 29.9.
    spring.stiffness = std::pow(2 * std::numbers::pi / 0.42, 2);
    spring.damping = 4 * std::numbers::pi * 0.74 / 0.42;
    PropertyAnimator animator(nullptr, spring);
    EXPECT_GT(animator.duration(), 0.42);
    EXPECT_LT(animator.duration(), 1.5);
    // Underdamped, it passes its end once before settling.
    double highest = 0;
    for (double f = 0; f <= 1.0; f += 0.005)
        highest = std::max(highest, animator.valueAt(f));
    // In theory a spring of ratio 0.74 peaks about 3 percent past its end, wide enough for steps
    // of 0.005 to hit.
    EXPECT_GT(highest, 1.0);
    EXPECT_NEAR(animator.valueAt(0.9999), 1.0, 0.0011);
}
