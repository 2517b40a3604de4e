// The cover flow's geometry: covers a step apart, effect by distance from the centre, snapping to a cover.
#include "Tolva/Browse/Grids/CoverFlowLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using Tolva::CoverFlowLayout;

// 400 × 800 with the defaults: covers of 280, a step of 42, the centre line 352 below the top.
CoverFlowLayout coverFlowOf(int count)
{
    CoverFlowLayout layout;
    // At width 400 the side is 280, seven tenths of it; the step is 0.15 × 280 = 42; the centre
    // line is 800 / 2 less 0.06 × 800, so 400 - 48 = 352.
    layout.prepare(400, 800, 0, 0, count);
    return layout;
}

TEST(CoverFlowLayoutTest, FramesStackOneStepApartFromTheCentreLine)
{
    const CoverFlowLayout layout = coverFlowOf(10);
    EXPECT_EQ(layout.side(), 280);
    EXPECT_DOUBLE_EQ(layout.step(), 42.0);
    EXPECT_DOUBLE_EQ(layout.centerLine(0), 352.0);
    ASSERT_EQ(layout.frames().size(), 10u);
    EXPECT_DOUBLE_EQ(layout.frames()[0].center().y(), 352.0);
    // Centred across the width: (400 - 280) / 2 = 60.
    EXPECT_DOUBLE_EQ(layout.frames()[0].x(), 60.0);
    EXPECT_DOUBLE_EQ(layout.frames()[3].y() - layout.frames()[2].y(), 42.0);
}

TEST(CoverFlowLayoutTest, EffectByDistanceFromTheCentreLine)
{
    const CoverFlowLayout layout = coverFlowOf(10);
    struct Case {
        int index;
        double offset;
        bool centred;
        double rotation;
        double z;
        double y;
        int zIndex;
    };
    // The full turn, reached one step from the line. Covers below it turn one way, covers above it
    // the other.
    const double full = 0.48 * std::numbers::pi;
    // At offset 0 cover 1 lies 42 below the line, a whole step, so it has the full effect and
    // cover 3 has no more. At offset 84 cover 2 is centred and cover 0 lies above, so rotation and
    // y change sign. The centred cover has zIndex 10000; the others have 5000 less their distance
    // in covers from it, so 4997 for cover 3 at offset 0.
    const Case cases[] = {
        {0, 0, true, 0.0, 120.0, 0.0, 10000},
        {1, 0, false, full, -60.0, 182.0, 4999},
        {3, 0, false, full, -60.0, 182.0, 4997},
        {0, 84, false, -full, -60.0, -182.0, 4998},
    };
    for (const Case& c : cases) {
        const auto a = layout.attributes(c.index, c.offset, layout.centeredIndex(c.offset));
        EXPECT_EQ(a.isCentered, c.centred) << c.index << " at " << c.offset;
        EXPECT_NEAR(a.rotation, c.rotation, 1e-9) << c.index << " at " << c.offset;
        EXPECT_NEAR(a.zTranslation, c.z, 1e-9) << c.index << " at " << c.offset;
        EXPECT_NEAR(a.yOffset, c.y, 1e-9) << c.index << " at " << c.offset;
        EXPECT_EQ(a.zIndex, c.zIndex) << c.index << " at " << c.offset;
        EXPECT_EQ(a.perspective, 1000.0);
    }
}

TEST(CoverFlowLayoutTest, HalfAStepFromTheLineIsHalfTheEffectAndNotCentred)
{
    // A step of exactly 70 (a quarter of the cover), so half a step lands exactly.
    CoverFlowLayout layout;
    // Set before prepare, which works out the step from it: (1 - 0.75) × 280 = 70.
    layout.stackOverlapRatio = 0.75;
    layout.prepare(400, 800, 0, 0, 4);
    ASSERT_DOUBLE_EQ(layout.step(), 70.0);
    // Cover 1 sits at 70, so at offset 35 it is 35 away, half a step. Depth runs from 120 to -60,
    // and halfway is 120 - 90 = 30. The 42 in the y offset stays although the step is now 70, so
    // it isn't the step.
    const auto a = layout.attributes(1, 35, layout.centeredIndex(35));
    EXPECT_FALSE(a.isCentered);
    EXPECT_NEAR(a.rotation, 0.5 * 0.48 * std::numbers::pi, 1e-12);
    EXPECT_NEAR(a.zTranslation, 30.0, 1e-12);
    EXPECT_NEAR(a.yOffset, 0.5 * (140.0 + 42.0), 1e-12);
    EXPECT_EQ(layout.centeredIndex(35), 1); // halves round away from zero
    // At 36 the cover is 34 away, less than half a step, and counts as centred. At 35 it was
    // already the centred index, yet not centred.
    EXPECT_TRUE(layout.attributes(1, 36, layout.centeredIndex(36)).isCentered);
}

TEST(CoverFlowLayoutTest, CentredIndexSnappingAndOffsets)
{
    const CoverFlowLayout layout = coverFlowOf(5);
    EXPECT_EQ(layout.centeredIndex(0), 0);
    EXPECT_EQ(layout.centeredIndex(84), 2);
    // Offsets past either end are held to the last or the first cover.
    EXPECT_EQ(layout.centeredIndex(10000), 4);
    EXPECT_EQ(layout.centeredIndex(-500), 0);
    // Exactly between two covers: the earlier one.
    EXPECT_DOUBLE_EQ(layout.snappedOffset(21), 0.0);
    // 22 is past the midpoint of 21, so it goes on to cover 1 at 42.
    EXPECT_DOUBLE_EQ(layout.snappedOffset(22), 42.0);
    EXPECT_DOUBLE_EQ(layout.contentOffsetFor(0), 0.0);
    EXPECT_DOUBLE_EQ(layout.contentOffsetFor(3), 126.0);
    // The last cover's offset, 4 × 42 = 168, must be within the scroll range, or that cover could
    // not come to the centre.
    EXPECT_LE(layout.contentOffsetFor(4), layout.contentHeight() - 800);
    EXPECT_DOUBLE_EQ(layout.contentOffsetFor(5), 0.0);
    EXPECT_DOUBLE_EQ(layout.contentOffsetFor(-1), 0.0);
}

TEST(CoverFlowLayoutTest, EmptyAndResizedLayouts)
{
    CoverFlowLayout layout = coverFlowOf(0);
    // Here y0 is 260 - 48 = 212, the top of a first cover. With no covers the height still counts
    // -1 steps, hence the - 42, which makes 758 in total.
    const double y0 = (800 - 280) * 0.5 + 800 * -0.06;
    EXPECT_DOUBLE_EQ(layout.contentHeight(), y0 - 42 + 280 + (800 - 280) * 0.5 + 800 * 0.06);
    EXPECT_TRUE(layout.itemsNear(0).empty());
    EXPECT_EQ(layout.centeredIndex(100), 0);
    // With no cover to snap to, the offset comes back as it was.
    EXPECT_DOUBLE_EQ(layout.snappedOffset(77), 77.0);

    // Preparing the same object again replaces side, step and frames: 0.7 × 200 = 140, and 0.15 ×
    // 140 = 21.
    layout.prepare(200, 800, 0, 0, 3);
    EXPECT_EQ(layout.side(), 140);
    EXPECT_DOUBLE_EQ(layout.frames()[1].y() - layout.frames()[0].y(), 21.0);
}

TEST(CoverFlowLayoutTest, OnlyCoversNearTheVisibleBandAreLaidOut)
{
    const CoverFlowLayout layout = coverFlowOf(200);
    // 4200 / 42 = 100, the middle of the 200 covers, so the band has to leave out covers at both
    // ends and still hold the centred one.
    const auto near = layout.itemsNear(4200);
    ASSERT_FALSE(near.empty());
    EXPECT_GT(near.front(), 0);
    EXPECT_LT(near.back(), 199);
    EXPECT_LT(near.size(), 200u);
    const int centred = layout.centeredIndex(4200);
    EXPECT_GE(centred, near.front());
    EXPECT_LE(centred, near.back());
}

} // namespace
