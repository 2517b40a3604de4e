// Tag values are parsed strictly: bounded integers, finite floats, gains on their scale, dates kept to the day.
#include "TolvaCore/Metadata/TagValues.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Tolva;
using namespace Tolva::TagValues;

namespace {

TEST(TagValues, IntegersAreSignAndDigitsOnlyWithin64Bits)
{
    EXPECT_EQ(integer(u"42"), 42);
    EXPECT_EQ(integer(u"+7"), 7);
    EXPECT_EQ(integer(u"-3"), -3);
    EXPECT_EQ(integer(u"9223372036854775807"), noNumber);
    EXPECT_EQ(integer(u"-9223372036854775808"), std::numeric_limits<qint64>::min());
    for (const char16_t* bad : {u"", u"+", u" 1", u"1 ", u"A1", u"9223372036854775808", u"1.0", u"١"})
        EXPECT_FALSE(integer(bad).has_value()) << QString::fromUtf16(bad).toStdString();
}

TEST(TagValues, FloatsRejectBlanksNaNAndInfinities)
{
    EXPECT_FLOAT_EQ(*float32(u"-7.5"), -7.5f);
    EXPECT_FLOAT_EQ(*float32(u"0x10"), 16.0f);
    EXPECT_DOUBLE_EQ(*float64(u"200.7"), 200.7);
    for (const char16_t* bad : {u"", u" 1", u"1 ", u"nan", u"NaN", u"inf", u"-infinity", u"1e999", u"1,5", u"abc"})
        EXPECT_FALSE(float32(bad).has_value()) << QString::fromUtf16(bad).toStdString();
    EXPECT_FALSE(float64(u"1e999").has_value());
}

TEST(TagValues, NumberAndTotal)
{
    const auto fiveOfTwelve = numberAndTotal("5/12");
    EXPECT_EQ(fiveOfTwelve.number, 5);
    EXPECT_EQ(fiveOfTwelve.total, 12);
    const auto five = numberAndTotal("5");
    EXPECT_EQ(five.number, 5);
    EXPECT_FALSE(five.total.has_value());
    EXPECT_EQ(numberAndTotal("A1").number, noNumber);
    const auto noFirst = numberAndTotal("/9");
    EXPECT_EQ(noFirst.number, noNumber);
    EXPECT_EQ(noFirst.total, 9);
    EXPECT_EQ(numberAndTotal("3/x").total, noNumber);
}

TEST(TagValues, ReplayGainRules)
{
    struct Case {
        QVariantMap tags;
        bool present;
        std::optional<float> gain;
    };
    // Kept on ReplayGain 2.0's own scale (to −18 LUFS), as the file holds it. Played, it is 4 dB more (to
    // −14 LUFS): a boost that would then take the peak past 0.89 is held back to what it leaves. Opus's
    // R128 gain is Q7.8 decibels to −23 LUFS: 5 dB less than ReplayGain's.
    const Case cases[] = {
        {{{"REPLAYGAIN_TRACK_GAIN", "-7.5 dB"}}, true, -7.5f},
        {{{"REPLAYGAIN_TRACK_GAIN", "-7.5 dB"}, {"REPLAYGAIN_TRACK_PEAK", "0.99"}}, true, -7.5f},
        {{{"REPLAYGAIN_TRACK_GAIN", "+3 dB"}, {"REPLAYGAIN_TRACK_PEAK", "0.99"}}, true, -4.0f},
        {{{"REPLAYGAIN_TRACK_GAIN", "+3 dB"}, {"REPLAYGAIN_TRACK_PEAK", "0.5"}}, true, 1.0084f},
        {{{"REPLAYGAIN_TRACK_GAIN", "+3 dB"}, {"REPLAYGAIN_TRACK_PEAK", "0.1"}}, true, 3.0f},
        {{{"R128_TRACK_GAIN", "-768"}}, true, 2.0f},
        {{{"R128_TRACK_GAIN", "0"}}, true, 5.0f},
        {{{"R128_TRACK_GAIN", "-5120"}}, true, -15.0f},
        {{{"R128_TRACK_GAIN", "-7.5"}}, true, std::nullopt},
        {{{"R128_TRACK_GAIN", "40000"}}, true, std::nullopt},
        {{{"REPLAYGAIN_TRACK_GAIN", "-7.5 dB"}, {"R128_TRACK_GAIN", "0"}}, true, -7.5f},
        {{{"REPLAYGAIN_TRACK_GAIN", "+3 dB"}, {"REPLAYGAIN_TRACK_PEAK", "0.000001"}}, true, -4.0f},
        {{{"REPLAYGAIN_TRACK_GAIN", "loud"}, {"REPLAYGAIN_ALBUM_GAIN", "-2 dB"}}, true, std::nullopt},
        {{{"REPLAYGAIN_ALBUM_GAIN", "+6 dB"}, {"REPLAYGAIN_TRACK_PEAK", "0.99"}}, true, -4.0f},
        {{{"REPLAYGAIN_TRACK_GAIN", "-2 DB"}}, true, -2.0f},
        // Non-finite gains never enter; absurd ones are clamped.
        {{{"REPLAYGAIN_TRACK_GAIN", "nan dB"}}, true, std::nullopt},
        {{{"REPLAYGAIN_TRACK_GAIN", "-inf dB"}}, true, std::nullopt},
        {{{"REPLAYGAIN_TRACK_GAIN", "-80 dB"}}, true, -24.0f},
        {{{"REPLAYGAIN_TRACK_GAIN", "+40 dB"}}, true, 12.0f},
        {{{"TITLE", "x"}}, false, std::nullopt},
    };
    for (const Case& c : cases) {
        const ReplayGain result = replayGain(c.tags);
        EXPECT_EQ(result.present, c.present);
        ASSERT_EQ(result.gainDb.has_value(), c.gain.has_value()) << c.tags.first().toString().toStdString();
        if (c.gain) {
            EXPECT_NEAR(*result.gainDb, *c.gain, 1e-4);
        }
    }
}

TEST(TagValues, SoundCheckGain)
{
    struct Case {
        const char* text;
        std::optional<float> gain;
    };
    const Case cases[] = {
        // An energy ratio: half the reference energy is +3.01 dB, ten times it -10 dB.
        {" 000001F4 000001F4 00000000", 3.0103f},
        {"00002710 00002710", -10.0f},
        // The louder channel decides.
        {"000001F4 00002710", -10.0f},
        {" 00002710  000001F4 ", -10.0f},
        {"00000001 0", 12.0f},
        {"FFFFFFFF 0", -24.0f},
        // Only the words used need to read: a second word that does not leaves the first alone.
        {"00002710 x", -10.0f},
        {"1 ZZ", 12.0f},
        {"00002710 00002710 not hex at all", -10.0f},
        {"000001F4 -", 3.0103f},
        // No gain: a single word, a first word that does not read, or nothing louder than silence.
        {"000001F4", std::nullopt},
        {"00000000 00000000", std::nullopt},
        {"00000000 x", std::nullopt},
        {"ZZ 1", std::nullopt},
        {"x 00002710", std::nullopt},
        {"123456789 1", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<float> gain = soundCheckGain(QString::fromLatin1(c.text));
        ASSERT_EQ(gain.has_value(), c.gain.has_value()) << c.text;
        if (c.gain) {
            EXPECT_NEAR(*gain, *c.gain, 1e-3) << c.text;
        }
    }
}

TEST(TagValues, ClampedGainDropsNonFinite)
{
    EXPECT_FALSE(clampedGain(std::nanf("")).has_value());
    EXPECT_FALSE(clampedGain(INFINITY).has_value());
    EXPECT_FLOAT_EQ(*clampedGain(-30), -24.0f);
    EXPECT_FLOAT_EQ(*clampedGain(1.5f), 1.5f);
}

// A date tag keeps its day; without a zone it is the user's local day.
TEST(TagValues, ReleaseDatesKeepTheDay)
{
    const auto local = [](int year, int month, int day, QTime time = QTime(0, 0)) {
        return QDateTime(QDate(year, month, day), time, Qt::LocalTime).toUTC();
    };
    const auto utc = [](int year, int month, int day, QTime time) {
        return QDateTime(QDate(year, month, day), time, Qt::UTC);
    };
    const struct {
        const char16_t* text;
        QDateTime date;
    } cases[] = {
        {u"2001-05-12", local(2001, 5, 12)},
        {u"2001-05", local(2001, 5, 1)},
        {u"2001-05-12T10:30", local(2001, 5, 12, QTime(10, 30))},
        {u"2001-05-12 10:30:15", local(2001, 5, 12, QTime(10, 30, 15))},
        {u"2001-05-12T10:30:15Z", utc(2001, 5, 12, QTime(10, 30, 15))},
        {u"2004-05-06T07:08:09+0100", utc(2004, 5, 6, QTime(6, 8, 9))},
        {u"2004-05-06T07:08:09-02:30", utc(2004, 5, 6, QTime(9, 38, 9))},
        {u"2004-05-06T00:08+01", utc(2004, 5, 5, QTime(23, 8))},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const std::optional<QDateTime> date = releaseDate(text);
        ASSERT_TRUE(date.has_value()) << text.toStdString();
        EXPECT_EQ(*date, c.date) << text.toStdString();
    }
    EXPECT_EQ(releaseDate(u"2001-05-12")->toLocalTime().date(), QDate(2001, 5, 12));
    for (const char16_t* bad : {u"", u"2001", u"2001-5-12", u"2001-13-01", u"2001-02-30", u"12.05.2001", u"0000-01-01",
                                u" 2001-05-12", u"2001-05-12x", u"2001-05-12T25:00", u"2001-05-12T10:30+1500",
                                u"2001-05-12T10:30+01:75", u"2001-05-12T10"})
        EXPECT_FALSE(releaseDate(bad).has_value()) << QString::fromUtf16(bad).toStdString();
}

} // namespace
