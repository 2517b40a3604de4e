// Springs start at zero and end exactly at one; critical damping never overshoots.
#include "VeskKit/Motion/Animator.h"
#include "VeskKit/Motion/Spring.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace VeskKit;

TEST(SpringEasing, StartsAtZeroAndEndsExactlyAtOne)
{
    for (double ratio : {0.5, 0.86, 1.0}) {
        EXPECT_DOUBLE_EQ(springEasing(ratio, 0.0), 0.0) << ratio;
        EXPECT_DOUBLE_EQ(springEasing(ratio, 1.0), 1.0) << ratio;
        // Input past the end is held at one, so a late animation tick cannot push the value beyond
        // its target.
        EXPECT_DOUBLE_EQ(springEasing(ratio, 2.0), 1.0) << ratio;
        // Just before the end the curve is already within 0.01, so the step to exactly one is too
        // small to see.
        EXPECT_NEAR(springEasing(ratio, 0.999), 1.0, 0.01) << ratio;
    }
}

TEST(SpringEasing, CriticalDampingNeverOvershootsAndLowerRatiosDo)
{
    double previous = 0.0;
    double peak86 = 0.0;
    for (int i = 1; i <= 100; ++i) {
        const double x = i / 100.0;
        const double value = springEasing(1.0, x);
        // Each value is compared with the one before it, with a tiny allowance for rounding, so
        // the critically damped curve only rises.
        EXPECT_GE(value, previous - 1e-12);
        EXPECT_LE(value, 1.0 + 1e-12);
        previous = value;
        // The highest of 100 samples; a ratio of 0.86 has to pass one somewhere before it settles.
        peak86 = std::max(peak86, springEasing(0.86, x));
    }
    EXPECT_GT(peak86, 1.0);
}

TEST(SpringProgress, ClosedFormsMatchTheirDampingRegimes)
{
    // With stiffness 100, a damping of 20 is critical. A starting velocity of 10 equals ω and
    // cancels the linear term, so at 0.1 s the progress is 1 − e^(−1), about 0.632. From rest it
    // is 1 − 2e^(−1), about 0.264.
    struct Case {
        double stiffness, damping, velocity, seconds, expected;
    };
    // Critically damped (the card's spring): 1 − (1 + (ω − v0)t)e^(−ωt), ω = 10.
    // Overdamped and underdamped values computed by hand from their closed forms.
    const Case cases[] = {
        {100, 20, 10, 0.1, 1.0 - std::exp(-1.0)},
        {100, 20, 0, 0.1, 1.0 - 2.0 * std::exp(-1.0)},
        {100, 20, 10, 0.58, 1.0 - std::exp(-5.8)},
        {100, 40, 0, 0.0, 0.0},
        {100, 0, 0, M_PI / 10.0, 2.0}, // undamped: a half period ends at twice the distance
    };
    for (const Case& c : cases) {
        SpringParameters spring;
        spring.stiffness = c.stiffness;
        spring.damping = c.damping;
        spring.initialVelocity = c.velocity;
        EXPECT_NEAR(springProgress(spring, c.seconds), c.expected, 1e-9) << c.stiffness << " " << c.damping;
    }
    // Only the damping is set, the rest keeps its defaults. Checked by order and not by value:
    // still rising between 0.5 and 1 second, and not yet at one.
    SpringParameters over;
    over.damping = 40; // ζ = 2: slow, monotone
    EXPECT_GT(springProgress(over, 0.5), 0.0);
    EXPECT_LT(springProgress(over, 0.5), springProgress(over, 1.0));
    EXPECT_LT(springProgress(over, 1.0), 1.0);
}

TEST(Animator, ZeroDurationScaleRunsStepAndCompletionAtOnce)
{
    setAnimationDurationScale(0.0);
    QObject owner;
    // Starts outside the range of progress, so a step that never ran would show.
    double last = -1.0;
    bool done = false;
    // There is no running animation to hand back, hence the null result; the step has received 1.0
    // and the completion has run before the call returns.
    EXPECT_EQ(animateSpring(&owner, 0.52, 1.0, [&](double p) { last = p; }, [&] { done = true; }), nullptr);
    EXPECT_DOUBLE_EQ(last, 1.0);
    EXPECT_TRUE(done);
}
