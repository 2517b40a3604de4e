// The player's sums: progress clamped, times truncated, drags bounded, and the lyric line current at its time.
#include "Tolva/Player/Lyrics/LyricTiming.h"
#include "Tolva/Player/PlayerMaths.h"
#include "Tolva/Player/PlayerSymbols.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Tolva;

// Feeds literal inputs to the PlayerMaths functions and to currentLyricLine and compares the
// results with literal answers, so no player, widget or clock takes part. The table tests loop
// over a local Case array, and where the input is streamed after the expectation it names the
// failing row. Where a function has a threshold, the inputs sit right beside it, so a moved limit
// or a strict comparison turned inclusive breaks a row. Not-a-number and out-of-range inputs must
// still give a value that a label or a slider can show.
TEST(PlayerMathsTest, ProgressIsClampedAndNotANumberReadsAsZero)
{
    // NaN compares false with everything, so a clamp built from comparisons alone would hand it
    // back. The expected 0 needs a check of its own, while infinity clamps to 1 like any large
    // number.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double in;
        double out;
    };
    for (const Case& c : {Case{-0.5, 0}, Case{0, 0}, Case{0.42, 0.42}, Case{1, 1}, Case{1.2, 1}, Case{nan, 0},
                          Case{std::numeric_limits<double>::infinity(), 1}})
        EXPECT_EQ(PlayerMaths::clampProgress(c.in), c.out) << c.in;
}

TEST(PlayerMathsTest, TimeLabelsTruncateSecondsAndCarryTheMinusSign)
{
    struct Case {
        double position;
        double total;
        const char* elapsed;
        const char* remaining;
    };
    // Each label truncates on its own: 180 - 59.9 = 120.1 gives -2:00, where subtracting the
    // truncated 59 would give -2:01. A negative position becomes 0 first, or -3 of 100 would leave
    // 1:43. Past the end, elapsed keeps counting to 3:20 and only the remainder stops at zero.
    for (const Case& c : {Case{59.9, 180, "0:59", "-2:00"}, Case{0, 0, "0:00", "-0:00"}, Case{-3, 100, "0:00", "-1:40"},
                          Case{std::numeric_limits<double>::quiet_NaN(), 61, "0:00", "-1:01"}, Case{3725, 3725, "1:02:05", "-0:00"},
                          Case{200, 180, "3:20", "-0:00"}}) {
        const auto labels = PlayerMaths::timeLabels(c.position, c.total);
        EXPECT_EQ(labels.elapsed, QString::fromUtf8(c.elapsed)) << c.position;
        EXPECT_EQ(labels.remaining, QString::fromUtf8(c.remaining)) << c.position;
    }
}

TEST(PlayerMathsTest, PlayedFractionDividesByAtLeastOneSecond)
{
    // 45 / 180 = 0.25. With no total, or one of 0.2 s, the divisor is 1, so half a second reads as
    // 0.5 instead of overshooting the track.
    EXPECT_DOUBLE_EQ(PlayerMaths::playedFraction(45, 180.0), 0.25);
    EXPECT_DOUBLE_EQ(PlayerMaths::playedFraction(0.5, std::nullopt), 0.5);
    EXPECT_DOUBLE_EQ(PlayerMaths::playedFraction(0.5, 0.2), 0.5);
    EXPECT_DOUBLE_EQ(PlayerMaths::playedFraction(-4, 180.0), 0);
}

TEST(PlayerMathsTest, PointerProgressIsAbsoluteOrMovedByTheTravelSinceThePress)
{
    struct Case {
        bool relative;
        double pressAt;
        double before;
        double now;
        double expected;
    };
    // A relative drag gives before + (now - pressAt), then clamps: 0.8 + (0.4 - 0.3) = 0.9, and
    // 0.8 + 0.6 stops at 1. An absolute one ignores both press values. The sums are not exact in
    // binary, hence the tolerance.
    for (const Case& c : {Case{false, 0.3, 0.8, 0.3, 0.3}, Case{true, 0.3, 0.8, 0.3, 0.8}, Case{true, 0.3, 0.8, 0.4, 0.9},
                          Case{true, 0.3, 0.8, 0.9, 1.0}, Case{true, 0.5, 0.1, 0.0, 0.0}, Case{false, 0, 0, -0.2, 0}})
        EXPECT_NEAR(PlayerMaths::progressForPointer(c.now, c.relative, {c.pressAt, c.before}), c.expected, 1e-9)
            << c.relative << " " << c.now;
    // (60 - 10) / 200 = 0.25. A track without width, as before layout, must give 0 and not a
    // division by zero.
    EXPECT_DOUBLE_EQ(PlayerMaths::trackFraction(60, 10, 200), 0.25);
    EXPECT_DOUBLE_EQ(PlayerMaths::trackFraction(60, 10, 0), 0);
}

TEST(PlayerMathsTest, ADragEndsWhenThePointerLeavesByMoreThanTheBarsHeightAndAFifth)
{
    // For a height of 20 the margin is 1.2 * 20 = 24, measured from each edge: -24 above and 20 +
    // 24 = 44 below. Reaching the limit already ends the drag.
    EXPECT_FALSE(PlayerMaths::leavesSlider(-23.9, 20));
    EXPECT_TRUE(PlayerMaths::leavesSlider(-24, 20));
    EXPECT_FALSE(PlayerMaths::leavesSlider(43.9, 20));
    EXPECT_TRUE(PlayerMaths::leavesSlider(44, 20));
}

TEST(PlayerMathsTest, TheBarIsCompactBelow840AndCompressedBelow700)
{
    struct Case {
        double width;
        PlayerMaths::BarArrangement arrangement;
    };
    // Both limits belong to the wider layout: exactly 840 is not yet compact and exactly 700 not
    // yet compressed. Below 700 both flags are set together.
    for (const Case& c : {Case{1200, {false, false}}, Case{840, {false, false}}, Case{839.5, {true, false}}, Case{700, {true, false}},
                          Case{699, {true, true}}})
        EXPECT_EQ(PlayerMaths::barArrangement(c.width), c.arrangement) << c.width;
}

TEST(PlayerMathsTest, TheRepeatButtonCyclesThroughOneOnlyWhenItIsAllowed)
{
    struct Case {
        RepeatMode from;
        bool allowsOne;
        RepeatMode to;
    };
    // Mode one can still be current after the setting that allows it is switched off, so that row
    // needs a way out too: it goes to off.
    for (const Case& c : {Case{RepeatMode::off, false, RepeatMode::all}, Case{RepeatMode::all, false, RepeatMode::off},
                          Case{RepeatMode::one, false, RepeatMode::off}, Case{RepeatMode::off, true, RepeatMode::all},
                          Case{RepeatMode::all, true, RepeatMode::one}, Case{RepeatMode::one, true, RepeatMode::off}})
        EXPECT_EQ(PlayerMaths::nextRepeatMode(c.from, c.allowsOne), c.to);
}

TEST(PlayerMathsTest, AFullScreenDragClosesPastItsDistanceOrSpeed)
{
    // Either limit is enough and both are strict: more than 128 in distance or more than 960 in
    // speed. Each pair keeps the other value well under its limit.
    EXPECT_FALSE(PlayerMaths::closesFullScreen(128, 100));
    EXPECT_TRUE(PlayerMaths::closesFullScreen(129, 100));
    EXPECT_FALSE(PlayerMaths::closesFullScreen(40, 960));
    EXPECT_TRUE(PlayerMaths::closesFullScreen(40, 961));
}

TEST(PlayerMathsTest, VolumeSliderPositionsMapBothWaysWithinRange)
{
    EXPECT_FLOAT_EQ(PlayerMaths::volumeForSlider(25), 0.25f);
    EXPECT_FLOAT_EQ(PlayerMaths::volumeForSlider(140), 1.0f);
    EXPECT_FLOAT_EQ(PlayerMaths::volumeForSlider(-3), 0.0f);
    // 0.804 * 100 = 80.4 becomes 80. NaN has to be caught before the conversion, since turning it
    // into an int is undefined in C++.
    EXPECT_EQ(PlayerMaths::sliderForVolume(0.804f), 80);
    EXPECT_EQ(PlayerMaths::sliderForVolume(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(PlayerMaths::sliderForVolume(3.0f), 100);
}

TEST(LyricTimingTest, ALineIsCurrentFromItsTimeLessTheLookAheadUntilTheNext)
{
    const std::vector<TimedLyric> lines{{10.0, QStringLiteral("one")}, {20.0, QStringLiteral("two")}};
    struct Case {
        double time;
        std::optional<int> line;
    };
    for (const Case& c : {Case{0, std::nullopt}, Case{9.57, std::nullopt}, Case{9.58, 0}, Case{19.57, 0}, Case{19.58, 1}, Case{500, 1}})
        EXPECT_EQ(currentLyricLine(lines, c.time), c.line) << c.time;
}

TEST(LyricTimingTest, OddTimingsFollowTheLastLineWhoseTimeHasCome)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(currentLyricLine({{-1.0, QStringLiteral("a")}, {5.0, QStringLiteral("b")}}, 0), 0);
    // Of two lines with the same time the later one wins. A NaN time never comes, so the line
    // before it stays current.
    EXPECT_EQ(currentLyricLine({{3.0, QStringLiteral("a")}, {3.0, QStringLiteral("b")}}, 3), 1);
    EXPECT_EQ(currentLyricLine({{1.0, QStringLiteral("a")}, {nan, QStringLiteral("b")}}, 50), 0);
    EXPECT_EQ(currentLyricLine({}, 50), std::nullopt);
}

TEST(PlayerMathsTest, TheVolumeSymbolFollowsTheLevelAndTheBarsState)
{
    struct Case {
        bool enabled;
        double level;
        const char* symbol;
    };
    // A disabled bar shows the slash whatever its level. Zero and NaN show no waves, the smallest
    // level above zero shows one, and further waves begin at 0.333 and 0.666.
    const Case cases[] = {
        {false, 0.8, "speaker.slash"},      {true, 0.0, "speaker.fill"},        {true, std::nan(""), "speaker.fill"},
        {true, 0.01, "speaker.wave.1.fill"}, {true, 0.332, "speaker.wave.1.fill"}, {true, 0.333, "speaker.wave.2.fill"},
        {true, 0.665, "speaker.wave.2.fill"}, {true, 0.666, "speaker.wave.3.fill"}, {true, 1.0, "speaker.wave.3.fill"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlayerMaths::volumeSymbol(c.enabled, c.level), QString::fromLatin1(c.symbol)) << c.enabled << " " << c.level;
        // Ties the two tables together: a symbol name that PlayerSymbols does not know fails here.
        EXPECT_TRUE(PlayerSymbols::isKnown(QString::fromLatin1(c.symbol)));
    }
    // NaN takes the fallback 0.3, but a real number out of range is clamped and does not fall
    // back: 7 gives 1.
    EXPECT_DOUBLE_EQ(PlayerMaths::clampedOr(std::nan(""), 0.3, 0, 1), 0.3);
    EXPECT_DOUBLE_EQ(PlayerMaths::clampedOr(7, 0.3, 0, 1), 1.0);
}
