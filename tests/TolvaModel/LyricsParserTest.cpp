// Reading LRC lyrics: stamps and offsets parsed, untimed lines kept first, text that is not LRC gives nothing.
#include "TolvaModel/Lyrics/LyricsParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <limits>

using Tolva::TimedLyric;
using Tolva::TimedLyrics;
namespace LyricsParser = Tolva::LyricsParser;

namespace {

// Checks lyrics text in both directions: whether it counts as LRC, what lines it parses into, and
// what text those lines are written back as. Most tests run a table of small inputs whose rows
// carry the expected result. The later tests feed the writer's output to the parser, so the two
// must agree on stamps, rounding and detection. An untimed line is represented throughout by the
// time -1.
struct DetectionCase {
    const char* name;
    const char* text;
    bool isLrc;
};

// Keeps test names free of addresses, which differ between listing and running.
void PrintTo(const DetectionCase& c, std::ostream* out)
{
    *out << c.name;
}

// The rows fit this rule: three stamped lines are enough, otherwise stamps must be on at least
// half of the lines that are not blank, and there must be at least one. One stamp in two lines
// passes, one in four and two in six fail, and three in ten pass on the count of three.
const DetectionCase detectionCases[] = {
    {"three stamped lines", "[00:01.00]a\n[00:02.00]b\n[00:03.00]c", true},
    {"one stamped line alone", "[00:05]hello", true},
    {"two lines one stamped", "hello\n[00:05]x", true},
    {"four lines one stamped needs two", "a\nb\nc\n[00:05]x", false},
    {"four lines two stamped", "a\nb\n[00:04]c\n[00:05]x", true},
    {"tag and one stamp", "[ti:Title]\n[00:05]x", true},
    {"tag and plain text only", "[ti:Title]\nplain", false},
    {"six plain lines two stamps", "a\nb\nc\nd\n[00:01]e\n[00:02]f", false},
    {"many plain lines three stamps", "a\nb\nc\nd\ne\nf\ng\n[00:01]x\n[00:02]y\n[00:03]z", true},
    {"plain prose", "first line\nsecond line", false},
    {"empty text", "", false},
    {"blank lines do not count", "\n   \n[00:05]x\n\t\n", true},
    {"crlf line ends", "a\r\n[00:01]b", true},
    {"stamps past 99 minutes", "[100:00.00]a\n[101:00.00]b\n[102:00.00]c", true},
};

class Detection : public ::testing::TestWithParam<DetectionCase> {};

} // namespace

TEST_P(Detection, FollowsTheCountingRule)
{
    EXPECT_EQ(LyricsParser::isTimedLyrics(QString::fromUtf8(GetParam().text)), GetParam().isLrc);
}

INSTANTIATE_TEST_SUITE_P(LyricsParser, Detection, ::testing::ValuesIn(detectionCases),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // names must be unique in the suite. A new case name with a hyphen or
                             // comma would need replacing too.
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST(LyricsParserTest, ParsesStampsFractionsAndUntimedLines)
{
    struct Case {
        const char* text;
        double time;
        const char* lineText;
    };
    // Two digits after a dot or colon are hundredths and three are thousandths, so .50, :50 and
    // .500 all give 10.5. Minutes add 60 seconds apiece, so 01:75.00 is 60 + 75 = 135. A second
    // stamp stays in the text, spaces around the text are trimmed, and a stamp without text still
    // gives a line.
    const Case cases[] = {
        {"[00:05]hello", 5, "hello"},
        {"[00:10.50]x", 10.5, "x"},
        {"[00:10.500]x", 10.5, "x"},
        {"[00:10:50]x", 10.5, "x"},
        {"[01:75.00]x", 135, "x"}, // seconds are not limited to 59
        {"[125:30.25]late", 125 * 60 + 30.25, "late"},
        {"[00:12.00][00:40.00]chorus", 12, "[00:40.00]chorus"},
        {"[00:03.00]   spaced   ", 3, "spaced"},
        {"[00:04.00]", 4, ""},
    };
    for (const Case& c : cases) {
        const auto parsed = LyricsParser::parse(QString::fromUtf8(c.text));
        ASSERT_TRUE(parsed) << c.text;
        // This has to be a fatal check, because lines[0] is read below without a bounds check.
        ASSERT_EQ(parsed->lines.size(), 1u) << c.text;
        EXPECT_DOUBLE_EQ(parsed->lines[0].time, c.time) << c.text;
        EXPECT_EQ(parsed->lines[0].text, QString::fromUtf8(c.lineText)) << c.text;
    }
}

// The first line alone makes this text LRC, being one stamp in two lines. The refused stamp stays
// in the text with its brackets, and its -1 sorts it ahead of the line at 1 second.
TEST(LyricsParserTest, OneFractionDigitIsNoStampAndTheLineStaysUntimed)
{
    const auto parsed = LyricsParser::parse(QStringLiteral("[00:01.00]a\n[00:10.5]x"));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, (TimedLyrics{{{-1, QStringLiteral("[00:10.5]x")}, {1, QStringLiteral("a")}}}));
}

TEST(LyricsParserTest, NonLrcTextGivesAbsent)
{
    EXPECT_FALSE(LyricsParser::parse(QStringLiteral("a\nb\nc\n[00:05]x")));
    EXPECT_FALSE(LyricsParser::parse(QString()));
}

// Six input lines give five, as the tag yields none. Both lines at 10 seconds must keep their
// input order, so the sort has to be stable.
TEST(LyricsParserTest, SortsUntimedFirstThenByTimeKeepingOrderOfEqualTimes)
{
    const auto parsed = LyricsParser::parse(
        QStringLiteral("[00:20.00]b\nplain\n[ar:Someone]\n[00:10.00]a\n[00:10.00]a2\nsecond plain"));
    ASSERT_TRUE(parsed);
    const TimedLyrics expected{{{-1, QStringLiteral("plain")},
                                {-1, QStringLiteral("second plain")},
                                {10, QStringLiteral("a")},
                                {10, QStringLiteral("a2")},
                                {20, QStringLiteral("b")}}};
    EXPECT_EQ(*parsed, expected) << "tag lines are dropped";
}

TEST(LyricsParserTest, OffsetTagShiftsEveryLineAndNeverBelowZero)
{
    struct Case {
        const char* text;
        double time;
    };
    // Milliseconds become seconds and are added: 10 + 0.5 = 10.5, while 10 - 20 = -10 is raised to
    // 0. The upper limit is 59940 + 59.99 = 59999.99, and it also holds without an offset:
    // 999:99.999 would be 60039.999. The tag works after the lines it shifts, and an unreadable
    // value leaves the time at 10.
    const Case cases[] = {
        {"[00:10.00]x\n[offset:+500]", 10.5},
        {"[offset:500]\n[00:10.00]x", 10.5},
        {"[OFFSET:500]\n[00:10.00]x", 10.5},
        {"[offset:-20000]\n[00:10.00]x", 0},
        {"[offset:-250]\n[00:10.00]x", 9.75},
        {"[offset:+9000000000]\n[00:10.00]x", 999 * 60 + 59.99}, // no later than the writer can print
        {"[999:99.999]x", 999 * 60 + 59.99},
        {"[offset:abc]\n[00:10.00]x", 10},
        {"[offset:]\n[00:10.00]x", 10},
        {"[offset:1000]\n[offset:5000]\n[00:10.00]x", 11}, // the first offset tag wins
    };
    for (const Case& c : cases) {
        const auto parsed = LyricsParser::parse(QString::fromUtf8(c.text));
        ASSERT_TRUE(parsed) << c.text;
        ASSERT_EQ(parsed->lines.size(), 1u) << c.text;
        EXPECT_DOUBLE_EQ(parsed->lines[0].time, c.time) << c.text;
    }
}

TEST(LyricsParserTest, OffsetValueIsStrictMilliseconds)
{
    struct Case {
        const char* line;
        std::optional<double> seconds;
    };
    // Spaces around the number are accepted, but a fraction, a lone sign or a trailing letter is
    // not. A valid zero gives 0.0, which is distinct from no value.
    const Case cases[] = {
        {"[offset:+500]", 0.5},
        {"[offset: -1500 ]", -1.5},
        {"[Offset:0]", 0.0},
        {"[offset:1.5]", std::nullopt},
        {"[offset:+]", std::nullopt},
        {"[offset:12a]", std::nullopt},
        {"[offset:99999999999999999999]", std::nullopt}, // beyond 64 bits
        {"[ti:500]", std::nullopt},
        {"offset:500", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LyricsParser::offsetSecondsFromTagLine(QString::fromUtf8(c.line)), c.seconds) << c.line;
}

TEST(LyricsParserTest, WritesStampsWithTwoDigitFieldsAndNoTrailingNewline)
{
    struct Case {
        double time;
        const char* text;
        const char* lrc;
    };
    // Rounding to hundredths comes before the split into minutes and seconds: 59.996 becomes 60.00
    // and is written 01:00.00, not 00:60.00. Negative times and times too large to print lose the
    // stamp but keep their text.
    const Case cases[] = {
        {75.25, "x", "[01:15.25]x"},
        {-1, "y", "y"},
        {0, "Hello", "[00:00.00]Hello"},
        {59.996, "z", "[01:00.00]z"},
        {0.005, "half", "[00:00.01]half"}, // halves away from zero
        {6000, "long", "[100:00.00]long"},
        {std::numeric_limits<double>::infinity(), "huge", "huge"},
        {1e300, "huge", "huge"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LyricsParser::lrcText(TimedLyrics{{{c.time, QString::fromUtf8(c.text)}}}), QString::fromUtf8(c.lrc));
    EXPECT_EQ(LyricsParser::lrcText(TimedLyrics{{{1, QStringLiteral("a")}, {2, QStringLiteral("b")}}}),
              QStringLiteral("[00:01.00]a\n[00:02.00]b"));
    EXPECT_EQ(LyricsParser::lrcText(TimedLyrics{}), QString());
}

TEST(LyricsParserTest, WrittenLyricsReadBackToTheHundredthIncludingPastNinetyNineMinutes)
{
    TimedLyrics lyrics;
    for (int i = 0; i < 40; ++i)
        lyrics.lines.push_back({i * 173.37 + 0.01 * (i % 7), QStringLiteral("line %1").arg(i)});
    lyrics.lines.push_back({6000.5, QStringLiteral("at one hundred minutes")});
    lyrics.lines.push_back({999 * 60 + 59.99, QStringLiteral("last")});
    // The generated times run up to 6761.47, so 6000.5 was added out of order. The parser returns
    // lines by time, and the comparison by index below needs the same order here.
    std::sort(lyrics.lines.begin(), lyrics.lines.end(), [](const auto& a, const auto& b) { return a.time < b.time; });

    const auto parsed = LyricsParser::parse(LyricsParser::lrcText(lyrics));
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->lines.size(), lyrics.lines.size());
    for (std::size_t i = 0; i < lyrics.lines.size(); ++i) {
        // Rounding to hundredths moves a time by at most half a hundredth.
        EXPECT_NEAR(parsed->lines[i].time, lyrics.lines[i].time, 0.005) << i;
        EXPECT_EQ(parsed->lines[i].text, lyrics.lines[i].text);
    }
}

TEST(LyricsParserTest, FiftyNineNineNineSixReadsBackAtSixty)
{
    const auto parsed = LyricsParser::parse(LyricsParser::lrcText(TimedLyrics{{{59.996, QStringLiteral("t")}}}));
    ASSERT_TRUE(parsed);
    EXPECT_DOUBLE_EQ(parsed->lines.at(0).time, 60);
}

TEST(LyricsParserTest, WrittenTextOfParsedLyricsReadsBackAsTheSameLines)
{
    // Parsing drops the tags, so the first text leaves three plain lines and one stamped line.
    // Those four alone have the shape that detection rejects, so the written text must hold
    // something more for the reread to succeed. An offset must not count twice either: 2.00 with
    // 250 ms is 2.25 on both readings.
    const char* const texts[] = {
        "[ar:Artist]\n[00:01]a\nb\nc\nd\n",
        "[ti:Title]\n[00:05.50]x\nfirst\nsecond\nthird\nfourth\nfifth\nsixth",
        "[offset:250]\n[00:02.00]late\nplain one\nplain two",
        "a\nb\n[00:04]c\n[00:05]x",
        "[00:01.00]a\n[00:02.00]b\n[00:03.00]c",
        "[offset:+57777777500]\n[00:12.00]far",
        "[999:99.999]x\n[00:01]y",
    };
    for (const char* text : texts) {
        const auto parsed = LyricsParser::parse(QString::fromUtf8(text));
        ASSERT_TRUE(parsed) << text;
        const QString written = LyricsParser::lrcText(*parsed);
        const auto reread = LyricsParser::parse(written);
        ASSERT_TRUE(reread) << text << " written as " << written.toStdString();
        EXPECT_EQ(*reread, *parsed) << text;
    }
}
