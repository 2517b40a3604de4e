// Timed lyrics compare line by line, read back in their stored shape, and report missing or mistyped keys.
#include "TolvaModel/Lyrics/TimedLyrics.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using Tolva::TimedLyric;
using Tolva::TimedLyrics;
using Tolva::TimedLyricsError;
using Tolva::TimedLyricsErrorCode;

// Pins down timed lyrics as a value: equality that depends on the order of lines, and conversion
// to and from JSON. Decoding either returns lyrics or throws an error whose code tells a missing
// key, a wrong type and unusable input apart. Encoded output is read with Qt's own JSON classes,
// so its shape is checked independently of the decoder.
TEST(TimedLyricsTest, EqualityComparesEveryLineInOrder)
{
    const TimedLyrics a{{{1, QStringLiteral("a")}, {2, QStringLiteral("b")}}};
    EXPECT_EQ(a, (TimedLyrics{{{1, QStringLiteral("a")}, {2, QStringLiteral("b")}}}));
    EXPECT_NE(a, (TimedLyrics{{{2, QStringLiteral("b")}, {1, QStringLiteral("a")}}}));
    EXPECT_NE(a, (TimedLyrics{{{1, QStringLiteral("a")}}}));
    EXPECT_NE(a, (TimedLyrics{{{1, QStringLiteral("a")}, {2.01, QStringLiteral("b")}}}));
}

TEST(TimedLyricsTest, DecodesAndEncodesTheStoredShape)
{
    const QByteArray json = R"({"lines":[{"time":1.5,"text":"a","extra":true}],"other":1})";
    const TimedLyrics decoded = TimedLyrics::fromJsonData(json);
    EXPECT_EQ(decoded, (TimedLyrics{{{1.5, QStringLiteral("a")}}})) << "unknown keys are ignored";

    const QJsonObject encoded = QJsonDocument::fromJson(decoded.toJsonData()).object();
    EXPECT_EQ(encoded.keys(), QStringList{QStringLiteral("lines")});
    const QJsonObject line = encoded.value(QStringLiteral("lines")).toArray().at(0).toObject();
    // QJsonObject returns its keys sorted, so text comes before time whatever the order of
    // writing. The unknown keys of the input are not written back.
    EXPECT_EQ(line.keys(), (QStringList{QStringLiteral("text"), QStringLiteral("time")}));
    EXPECT_EQ(line.value(QStringLiteral("time")).toDouble(), 1.5);
}

TEST(TimedLyricsTest, RoundTripsUntimedLinesAndUnicode)
{
    // The line at 0 follows the one at 12.5, which shows that decoding keeps the stored order and
    // does not sort.
    const TimedLyrics lyrics{{{-1, QStringLiteral("intro")}, {12.5, QStringLiteral("déjà vu ♪")}, {0, QString()}}};
    EXPECT_EQ(TimedLyrics::fromJsonData(lyrics.toJsonData()), lyrics);
}

TEST(TimedLyricsTest, MissingOrMistypedKeysAreReportedErrors)
{
    struct Case {
        const char* json;
        TimedLyricsErrorCode code;
    };
    // An empty array is valid JSON, yet it reports notJson because the top level must be an
    // object. A number given as a string is a wrong type and is not converted.
    const Case cases[] = {
        {R"({})", TimedLyricsErrorCode::missingKey},
        {R"({"lines":[{"text":"a"}]})", TimedLyricsErrorCode::missingKey},
        {R"({"lines":[{"time":1}]})", TimedLyricsErrorCode::missingKey},
        {R"({"lines":{}})", TimedLyricsErrorCode::wrongType},
        {R"({"lines":[{"time":"1","text":"a"}]})", TimedLyricsErrorCode::wrongType},
        {R"({"lines":[{"time":1,"text":2}]})", TimedLyricsErrorCode::wrongType},
        {R"({"lines":[3]})", TimedLyricsErrorCode::wrongType},
        {R"(not json)", TimedLyricsErrorCode::notJson},
        {R"([])", TimedLyricsErrorCode::notJson},
    };
    for (const Case& c : cases) {
        try {
            TimedLyrics::fromJsonData(c.json);
            // Reached only when decoding did not throw, which would otherwise let a case pass
            // unnoticed.
            ADD_FAILURE() << "decoded " << c.json;
        } catch (const TimedLyricsError& error) {
            EXPECT_EQ(error.code(), c.code) << c.json;
        }
    }
}
