// Listening files read back what was written, and a file with any bad part is refused whole.
#include "TolvaCore/History/ListeningFiles.h"

#include <gtest/gtest.h>

using namespace Tolva;

namespace {

QDateTime utc(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

TEST(ListeningFilesTest, HistoryRoundTripsWithWholeSeconds)
{
    // The first event carries 750 ms and an escaped space in its identifier; the second lies on a
    // whole second, so it can be compared whole after the round trip.
    const std::vector<PlayEvent> events{{QStringLiteral("file:///m/a%20b.mp3"), utc(1'700'000'000).addMSecs(750), 61.5, true},
                                        {QStringLiteral("file:///m/c.mp3"), utc(1'700'000'100), 3, false}};
    const QByteArray file = ListeningFiles::encodeHistory(events, utc(1'700'000'200));
    // Looks at the raw bytes, since the text form matters too: whole seconds, with Z for UTC.
    EXPECT_TRUE(file.contains("\"timestamp\":\"2023-11-14T22:13:20Z\"")) << file.toStdString();
    const auto read = ListeningFiles::decodeHistory(file);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 2u);
    // The fraction is cut, not rounded: 22:13:20.750 comes back as 22:13:20, where rounding would
    // give 22:13:21. The duration below keeps its half second.
    EXPECT_EQ(read->at(0).timestamp, utc(1'700'000'000)); // fraction lost
    EXPECT_EQ(read->at(0).listenDuration, 61.5);
    EXPECT_EQ(read->at(1), events[1]);
}

TEST(ListeningFilesTest, TotalsRoundTrip)
{
    ListeningTotals totals;
    totals.songStats.insert(QStringLiteral("a"), {90, utc(1'700'000'000)});
    totals.dailyTotals.push_back({utc(1'699'999'200), 90});
    totals.allTimeListenTime = 90;
    // A refused file would hold no totals and so compare unequal; this one line checks both that
    // the file is accepted and that each part survives.
    EXPECT_EQ(ListeningFiles::decodeTotals(ListeningFiles::encodeTotals(totals)), totals);
}

TEST(ListeningFilesTest, RefusesWholeFilesWithAnyBadPart)
{
    // Apart from the first two, which are no JSON object at all, each text is nearly right and
    // wrong in one place. The last three fail inside an event: a negative duration, no completed
    // flag, and a number where an object belongs.
    const char* histories[] = {
        "",
        "[]",
        R"({"lastSaved":"2024-05-01T12:00:00Z","events":[]})",                          // no version
        R"({"version":1,"lastSaved":"2024-05-01T12:00:00.5Z","events":[]})",            // fraction
        R"({"version":1,"lastSaved":"2024-05-01T12:00:00+02:00","events":[]})",         // offset
        R"({"version":1,"lastSaved":"2024-02-30T12:00:00Z","events":[]})",              // no such day
        R"({"version":1,"lastSaved":"2024-05-01T12:00:00Z","events":[{"songIdentifier":"a","timestamp":"2024-05-01T12:00:00Z","listenDuration":-1,"completed":true}]})",
        R"({"version":1,"lastSaved":"2024-05-01T12:00:00Z","events":[{"songIdentifier":"a","timestamp":"2024-05-01T12:00:00Z","listenDuration":4}]})",
        R"({"version":1,"lastSaved":"2024-05-01T12:00:00Z","events":[5]})",
    };
    for (const char* text : histories)
        EXPECT_FALSE(ListeningFiles::decodeHistory(QByteArray(text))) << text;
    // The counterpart to the refusals: a version must be there, but 7 is taken as readily as 1,
    // and an empty list of events is fine.
    EXPECT_TRUE(ListeningFiles::decodeHistory(QByteArray(R"({"version":7,"lastSaved":"2024-05-01T12:00:00Z","events":[]})")));

    // In turn: no all-time total, a negative one, a song entry holding nothing but its time, and a
    // day whose date is not a date.
    const char* totals[] = {
        R"({"version":1,"songStats":{},"dailyTotals":[]})",
        R"({"version":1,"songStats":{},"dailyTotals":[],"allTimeListenTime":-3})",
        R"({"version":1,"songStats":{"a":{"totalListenTime":5}},"dailyTotals":[],"allTimeListenTime":5})",
        R"({"version":1,"songStats":{},"dailyTotals":[{"date":"yesterday","totalListenTime":5}],"allTimeListenTime":5})",
    };
    for (const char* text : totals)
        EXPECT_FALSE(ListeningFiles::decodeTotals(QByteArray(text))) << text;
}

} // namespace
