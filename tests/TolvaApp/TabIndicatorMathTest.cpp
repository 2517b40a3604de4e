#include "Tolva/Compact/TabIndicatorMath.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace Tolva::TabIndicatorMath;

struct ProgressCase {
    std::vector<double> middles;
    double x;
    double progress;
};

class TabProgressTest : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(TabProgressTest, APointBetweenTwoMiddlesIsTheShareOfTheWayAcross)
{
    EXPECT_DOUBLE_EQ(progressAtX(GetParam().middles, GetParam().x), GetParam().progress);
}

INSTANTIATE_TEST_SUITE_P(
    Points, TabProgressTest,
    ::testing::Values(ProgressCase{{10, 50, 130}, 0, 0.0}, ProgressCase{{10, 50, 130}, 10, 0.0}, ProgressCase{{10, 50, 130}, 30, 0.5},
                      ProgressCase{{10, 50, 130}, 50, 1.0}, ProgressCase{{10, 50, 130}, 110, 1.75}, ProgressCase{{10, 50, 130}, 130, 2.0},
                      ProgressCase{{10, 50, 130}, 500, 2.0}, ProgressCase{{}, 40, 0.0}, ProgressCase{{25}, 40, 0.0},
                      // Titles left out share the last one's place: no division by zero.
                      ProgressCase{{10, 50, 90, 90, 90}, 70, 1.5}, ProgressCase{{10, 50, 50, 90}, 49.0, 0.975},
                      ProgressCase{{10, 10}, 10, 0.0}));

TEST(TabIndicatorMathTest, APositionSettlesOnTheNearestTitleWithinTheStrip)
{
    struct Case {
        double progress;
        int count;
        int index;
    };
    for (const Case& c : {Case{1.4, 3, 1}, Case{1.5, 3, 2}, Case{-0.7, 3, 0}, Case{7.2, 3, 2}, Case{2.0, 0, 0},
                          Case{std::numeric_limits<double>::quiet_NaN(), 4, 0}})
        EXPECT_EQ(indexForProgress(c.progress, c.count), c.index) << c.progress << " of " << c.count;
}

TEST(TabIndicatorMathTest, AFlickBeyondTenTitlesASecondCarriesTheSelectionOn)
{
    struct Case {
        double velocity;
        double step;
        int count;
        double momentum;
    };
    // 100 points a title: 15 titles a second right adds 0.5, 30 left takes 2, 10 or slower nothing.
    for (const Case& c : {Case{1500, 100, 5, 0.5}, Case{-3000, 100, 5, -2.0}, Case{1000, 100, 5, 0.0}, Case{-1000, 100, 5, 0.0},
                          Case{3000, 100, 1, 0.0}, Case{3000, 0, 5, 0.0}})
        EXPECT_DOUBLE_EQ(flickMomentum(c.velocity, c.step, c.count), c.momentum) << c.velocity;
}

} // namespace
