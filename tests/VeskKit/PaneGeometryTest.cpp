// Pane geometry: visible panes, scroll targets, rubber-banding and pan releases, never dividing by zero.
#include "VeskKit/Pane/PaneGeometry.h"

#include <gtest/gtest.h>

using namespace VeskKit::PaneGeometry;

TEST(PaneGeometry, VisibleIndexesAndScrollTargets)
{
    EXPECT_EQ(lastVisibleIndex(0.0, 1, 0), -1);
    EXPECT_EQ(lastVisibleIndex(0.0, 3, 2), 1);
    EXPECT_EQ(lastVisibleIndex(1.5, 2, 5), 3);
    EXPECT_EQ(lastVisibleIndex(2.0, 1, 3), 2);
    // Fewer panes than fit: every target is 0.
    for (int index : {-3, 0, 1, 7})
        EXPECT_EQ(scrollTarget(index, 3, 2), 0) << index;
    EXPECT_EQ(scrollTarget(7, 1, 3), 2);
    EXPECT_EQ(scrollTarget(2, 2, 5), 2);
    EXPECT_EQ(scrollTarget(4, 2, 5), 3);
    EXPECT_DOUBLE_EQ(paneWidth(0.0, 2), 0.0);
}

TEST(PaneGeometry, RubberBandAtBothEnds)
{
    struct Case {
        double q;
        int count;
        double expected;
    };
    const Case cases[] = {
        {3.0, 3, 2.0 + 1.0 / 6.0}, // one pane past the last of three
        {-1.0, 3, -1.0 / 6.0},     // one pane before the first
        {1.3, 3, 1.3},             // inside: untouched
        {2.0, 3, 2.0},
        {0.0, 1, 0.0},
        {2.0, 1, 2.0 / 9.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(rubberBanded(c.q, c.count), c.expected, 1e-12) << c.q << " of " << c.count;
    // A pan's translation of one pane width to the left beyond the end.
    EXPECT_NEAR(panOffset(2.0, -400.0, 400.0, 3), 2.0 + 1.0 / 6.0, 1e-12);
    // A zero-width container never divides by zero.
    EXPECT_DOUBLE_EQ(panOffset(1.0, -50.0, 0.0, 3), 1.0);
}

TEST(PaneGeometry, PanDestinationsFromATableOfReleases)
{
    struct Case {
        double offset, initial, velocity, initialVelocity;
        int count, expected;
        const char* what;
    };
    const Case cases[] = {
        {1.4, 1.0, 100, 0, 5, 1, "slow release rounds down"},
        {1.6, 1.0, -100, 0, 5, 2, "slow release rounds up"},
        {1.5, 1.0, 0, 0, 5, 2, "halves away from zero"},
        {1.8, 2.0, 600, 0, 5, 1, "flick right goes back one"},
        {2.2, 2.0, -600, -50, 5, 3, "flick left that began left goes forward"},
        {2.2, 2.0, -600, 50, 5, 2, "flick left that began right stays"},
        {2.2, 2.0, -420, -1, 5, 3, "exactly the flick speed counts"},
        {2.2, 2.0, -419, -1, 5, 2, "just under is a slow release"},
        {4.3, 4.0, -900, -10, 5, 4, "never past the last pane"},
        {-0.2, 0.0, 900, 0, 5, 0, "never before the first"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(panDestination(c.offset, c.initial, c.velocity, c.initialVelocity, c.count), c.expected) << c.what;
}

TEST(PaneGeometry, StatesOfAStripBetweenPositions)
{
    // Three panes, one per screen, halfway from pane 0 to pane 1.
    auto states = paneStates(0.5, 1, 3, false, {StackState::visible, StackState::offscreenRight, StackState::offscreenRight});
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states[0].state, StackState::transitioningLeft);
    EXPECT_DOUBLE_EQ(states[0].appearingProgress, 0.5);
    EXPECT_EQ(states[1].state, StackState::transitioningRight);
    EXPECT_EQ(states[2].state, StackState::offscreenRight);

    // At rest on pane 1: the first is off to the left and fully covered.
    states = paneStates(1.0, 1, 3, true, {});
    EXPECT_EQ(states[0].state, StackState::offscreenLeft);
    EXPECT_DOUBLE_EQ(states[0].appearingProgress, 0.0);
    EXPECT_FALSE(states[0].preventsHiding);
    EXPECT_EQ(states[1].state, StackState::visible);
    EXPECT_EQ(states[2].state, StackState::offscreenRight);

    // A pane that just went off to the left stays drawn while the move is not final.
    states = paneStates(1.2, 1, 3, false, {StackState::transitioningLeft, StackState::visible, StackState::offscreenRight});
    EXPECT_TRUE(states[0].preventsHiding);

    // Two panes per screen: the second visible pane closes instead of going back.
    states = paneStates(0.0, 2, 3, true, {});
    EXPECT_FALSE(states[0].backActsAsClose);
    EXPECT_TRUE(states[1].backActsAsClose);
    EXPECT_EQ(states[1].state, StackState::visible);
}

TEST(PaneGeometry, CoveringEffectOfAHalfCoveredPane)
{
    struct Case {
        double progress;
        bool modal;
        double translation, scale, overlay, shadow;
    };
    const Case cases[] = {
        {0.5, false, 200.0, 0.98, 0.5, 0.05},
        {0.5, true, 150.0, 1.0, 0.25, 0.05},
        {1.0, false, 0.0, 1.0, 0.0, 0.1},
        {0.0, false, 400.0, 0.96, 1.0, 0.0},
        {-1.0, false, 400.0, 0.96, 1.0, -0.1},
        {2.0, false, 0.0, 1.0, 0.0, 0.2},
    };
    for (const Case& c : cases) {
        const Covering effect = covering(c.progress, c.modal, 400.0, 0.96, 0.0);
        EXPECT_NEAR(effect.translation, c.translation, 1e-9) << c.progress;
        EXPECT_NEAR(effect.scale, c.scale, 1e-9) << c.progress;
        EXPECT_NEAR(effect.overlayAlpha, c.overlay, 1e-9) << c.progress;
        EXPECT_NEAR(effect.shadowOpacity, c.shadow, 1e-9) << c.progress;
    }
}

TEST(PaneGeometry, CornerRadiusTable)
{
    EXPECT_EQ(deviceCornerRadius(std::nullopt, 13), 0.0);
    EXPECT_EQ(deviceCornerRadius(375.0, 13), 42.0);
    EXPECT_EQ(deviceCornerRadius(414.0, 12), 39.0);
    EXPECT_EQ(deviceCornerRadius(390.0, 13), 46.0);
    EXPECT_EQ(deviceCornerRadius(430.0, 13), 53.0);
    EXPECT_EQ(deviceCornerRadius(420.0, 13), 62.0);
    EXPECT_EQ(deviceCornerRadius(1100.0, 13), 0.0);
}
