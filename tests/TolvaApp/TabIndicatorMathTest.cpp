// The tab indicator settles on the nearest title, and a fast flick carries the selection on.
#include "Tolva/Compact/TabIndicatorMath.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace Tolva::TabIndicatorMath;

// Progress counts in titles: the whole part is the index of the middle to the left, the fraction
// the share of the gap up to the next one. With middles 10, 50 and 130, x = 110 lies 60 into the
// 80 wide gap after 50, so it gives 1.75. Points before the first middle give 0 and points past
// the last give the last index; no titles or a single one gives 0.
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
    // A half rounds up, so 1.5 lands on index 2, and results outside the strip are held to its
    // first or last index. An empty strip and a NaN position both give 0; NaN needs its own answer
    // because converting it to an integer is undefined in C++.
    for (const Case& c : {Case{1.4, 3, 1}, Case{1.5, 3, 2}, Case{-0.7, 3, 0}, Case{7.2, 3, 2}, Case{2.0, 0, 0},
                          Case{std::numeric_limits<double>::quiet_NaN(), 4, 0}})
        EXPECT_EQ(indexForProgress(c.progress, c.count), c.index) << c.progress << " of " << c.count;
}

TEST(TabIndicatorMathTest, AFlickBeyondTenTitlesASecondCarriesTheSelectionOn)
{
    // Velocity is in points a second and step in points a title. The momentum is a tenth of the
    // speed above ten titles a second, with the sign of the flick: -3000 over 100 is 30 titles a
    // second left, 20 too many, so -2.0. A lone title or a step of zero gives nothing.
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

#include "Tolva/Compact/CompactTabIndicator.h"

#include <QCoreApplication>
#include <QMouseEvent>

namespace {

// A drag along the strip lands on the title it is let go over, unless it is flicked faster than ten
// titles a second, which carries it on.
TEST(TabIndicatorDragTest, ASlowDragLandsWhereItIsLetGoAndAFlickCarriesOn)
{
    // Both runs use the same positions and differ only in the time between the last two moves, so
    // speed alone decides the landing. At 500 ms the title under the pointer wins; at 5 ms the
    // flick runs on and stops at the last title.
    struct Case {
        qint64 lastMoveMilliseconds;
        int landing;
    };
    for (const Case& c : {Case{500, 1}, Case{5, 4}}) {
        Tolva::CompactTabIndicator strip;
        strip.setTitles({QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three"), QStringLiteral("Four"), QStringLiteral("Five")});
        strip.resize(700, 36);
        strip.show();
        // No title has index -1, so a selection that is never reported fails the check below.
        int landed = -1;
        strip.didSelect = [&landed](int index, bool byTap) {
            EXPECT_FALSE(byTap);
            landed = index;
        };
        const double first = strip.labelRect(0).center().x();
        const double second = strip.labelRect(1).center().x();
        const auto send = [&strip](QEvent::Type type, double x, quint64 time) {
            QMouseEvent event(type, QPointF(x, 18), strip.mapToGlobal(QPointF(x, 18)), Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            // The times are set by hand because the speed must follow from the case, not from how
            // fast the test runs.
            event.setTimestamp(time);
            QCoreApplication::sendEvent(&strip, &event);
        };
        send(QEvent::MouseButtonPress, first, 1000);
        send(QEvent::MouseMove, first + 20, 1100);
        send(QEvent::MouseMove, second, 1100 + quint64(c.lastMoveMilliseconds));
        // The release repeats the place and time of the last move, so the speed has to come from
        // the moves before it.
        send(QEvent::MouseButtonRelease, second, 1100 + quint64(c.lastMoveMilliseconds));
        EXPECT_EQ(landed, c.landing) << c.lastMoveMilliseconds;
    }
}

} // namespace
