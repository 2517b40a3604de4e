// Design metrics differ for desktop and touch, follow the screen, and springs and easing meet their ends.
#include "TolvaUI/Design/DesignConstants.h"
#include "TolvaUI/Design/Motion.h"
#include "TolvaUI/Design/TypeStyles.h"
#include "TolvaUI/Theme/DeviceTraits.h"
#include "TolvaUI/Theme/Theme.h"

#include "Support/TemporaryHome.h"

#include "VeskKitCore/Defaults/Defaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace Tolva;

namespace {

// Pins the numbers behind the design: corner radii, artwork sizes, type sizes, animation
// durations, the contrast fill, and the maths of springs and easing. Tests of device-dependent
// sizes override the traits, read the metrics and override again, so both sides of a difference
// stand in one test. The traits are shared by the whole process, which is why this fixture resets
// them. The motion tests are plain calculations and do without it.
class DesignConstantsTest : public ::testing::Test {
protected:
    // Runs even when an assertion ends the test early, so an override cannot reach the next test.
    void TearDown() override { DeviceTraits::resetForTesting(); }
};

TEST_F(DesignConstantsTest, DesktopAndTouchMetricsDiffer)
{
    // The first flag selects the desktop metrics, and with all three off the touch metrics apply.
    DeviceTraits::overrideForTesting({true, false, false});
    EXPECT_EQ(CornerRadius::medium(), 8.0);
    EXPECT_EQ(Artwork::standardCell().size, QSizeF(32, 32));
    EXPECT_EQ(Artwork::standardCell().suffix, QStringLiteral("-standardCell"));
    EXPECT_EQ(Artwork::artistCell().size, QSizeF(45, 45));
    EXPECT_EQ(Artwork::artistCell().cornerRadius, 12.0);
    DeviceTraits::overrideForTesting({false, false, false});
    EXPECT_EQ(CornerRadius::medium(), 12.0);
    EXPECT_EQ(Artwork::standardCell().size, QSizeF(40, 40));
    EXPECT_EQ(Artwork::artistCell().cornerRadius, 16.0);
}

TEST_F(DesignConstantsTest, AlbumCellSideFollowsTheScreenWidth)
{
    DeviceTraits::overrideForTesting({false, false, false});
    // The argument is the screen width: 375 gives a side of 150 and 700 gives 172.
    EXPECT_EQ(Artwork::albumCell(375).size.width(), 150.0);
    EXPECT_EQ(Artwork::albumCell(700).size.width(), 172.0);
    DeviceTraits::overrideForTesting({false, true, false});
    EXPECT_EQ(Artwork::albumCell(320).size.width(), 125.0);
    EXPECT_EQ(Artwork::albumCell().cornerRadius, 6.0);
}

TEST_F(DesignConstantsTest, DeviceSizedTypeStylesPutTheDesktopFirst)
{
    // The first two flags are both set and the desktop size of 20 wins. With the second alone, the
    // same style is 24.
    DeviceTraits::overrideForTesting({true, true, false});
    EXPECT_EQ(TypeStyles::semibold26().normalSize, 20.0);
    EXPECT_EQ(TypeStyles::semibold22().normalSize, 17.0);
    DeviceTraits::overrideForTesting({false, true, false});
    EXPECT_EQ(TypeStyles::semibold26().normalSize, 24.0);
    DeviceTraits::overrideForTesting({false, false, false});
    EXPECT_EQ(TypeStyles::semibold24().normalSize, 24.0);
    EXPECT_TRUE(TypeStyles::regular13().isFixedSize);
    EXPECT_EQ(TypeStyles::medium13().weight, QFont::Medium);
    EXPECT_EQ(TypeStyles::regular13().font().pixelSize(), 13);
}

TEST_F(DesignConstantsTest, AnAbsentAnimationMultiplierReadsAsOne)
{
    // The multiplier is kept in the stored defaults, which this test writes to, so it works in a
    // temporary home.
    TestSupport::TemporaryHome home;
    EXPECT_DOUBLE_EQ(AnimationDuration::multiplier(), 1.0);
    EXPECT_DOUBLE_EQ(AnimationDuration::standard(), 0.24);
    EXPECT_DOUBLE_EQ(AnimationDuration::moderate(), 0.32);
    EXPECT_DOUBLE_EQ(AnimationDuration::longDuration(), 0.42);
    EXPECT_DOUBLE_EQ(AnimationDuration::extraLong(), 0.64);
    VeskKitCore::Defaults::setDouble(2.0, VeskKitCore::Defaults::Key(QStringLiteral("Animation speed multiplier")));
    // The multiplier is read afresh on each call: 0.24 * 2 = 0.48. A stored 0 counts as a real
    // value and not as absent, so it turns the durations to 0.
    EXPECT_DOUBLE_EQ(AnimationDuration::standard(), 0.48);
    VeskKitCore::Defaults::setDouble(0.0, VeskKitCore::Defaults::Key(QStringLiteral("Animation speed multiplier")));
    EXPECT_DOUBLE_EQ(AnimationDuration::extraLong(), 0.0);
}

TEST_F(DesignConstantsTest, ContrastFillFollowsTheCurrentStyle)
{
    Theme::setCurrent(Theme::BuiltIn::lightGray());
    EXPECT_EQ(PlayerUI::Colors::contrastFill().rgb(), QColor(Qt::black).rgb());
    // The rgb comparison ignores alpha, so opacity is checked apart, with a tolerance because
    // QColor stores it as an integer.
    EXPECT_NEAR(PlayerUI::Colors::contrastFill().alphaF(), 0.06f, 1e-3);
    Theme::setCurrent(Theme::BuiltIn::darkGray());
    EXPECT_EQ(PlayerUI::Colors::contrastFill().rgb(), QColor(Qt::white).rgb());
    EXPECT_NEAR(PlayerUI::Colors::contrastFill().alphaF(), 0.12f, 1e-3);
    Theme::setCurrent(Theme::BuiltIn::lightGray());
}

TEST(MotionTest, SpringTimingFromResponse)
{
    const auto timing = Motion::springTiming(0.8, 0.5);
    ASSERT_TRUE(timing);
    EXPECT_DOUBLE_EQ(timing->mass, 1.0);
    // With a response of 0.5 the stiffness is about 157.9, and a damping ratio of 0.8 gives a
    // damping of about 20.1.
    EXPECT_NEAR(timing->stiffness, std::pow(2 * std::numbers::pi / 0.5, 2), 1e-9);
    EXPECT_NEAR(timing->damping, 4 * std::numbers::pi * 0.8 / 0.5, 1e-9);
    EXPECT_FALSE(Motion::springTiming(-0.1, 0.5));
    // A response of zero would divide by zero in these formulas, so no timing is returned.
    EXPECT_FALSE(Motion::springTiming(1.0, 0.0));
}

TEST(MotionTest, EasingCurvesMeetTheirEnds)
{
    using namespace Motion::Easing;
    for (auto curve : {quadraticIn, quadraticOut, quadraticInOut, cubicIn, cubicOut, cubicInOut}) {
        EXPECT_DOUBLE_EQ(curve(0.0), 0.0);
        EXPECT_DOUBLE_EQ(curve(1.0), 1.0);
    }
    EXPECT_DOUBLE_EQ(quadraticInOut(0.5), 0.5);
    EXPECT_DOUBLE_EQ(cubicInOut(0.5), 0.5);
    EXPECT_DOUBLE_EQ(Motion::springProgress(1.0, 0.24, 0.0), 0.0);
    // At the full duration the progress is exactly 1, though a spring by itself only approaches
    // its end. A duration of zero counts as finished.
    EXPECT_DOUBLE_EQ(Motion::springProgress(0.8, 0.24, 0.24), 1.0);
    EXPECT_DOUBLE_EQ(Motion::springProgress(0.8, 0.0, 0.1), 1.0);
}

} // namespace
