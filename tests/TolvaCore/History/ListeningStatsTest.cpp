// Listening time is credited to the local day a session ended, through summer time; bad times are never taken.
#include "HistoryTestSupport.h"

#include "TolvaCore/History/ListeningFiles.h"
#include "TolvaCore/History/HistoryEvents.h"
#include "TolvaCore/History/ListeningStats.h"
#include "TolvaKernel/LibraryDatabase/PlayEvent.h"

#include <QDir>
#include <QTimeZone>

#include <cmath>
#include <limits>

using namespace Tolva;
using namespace HistoryTesting;

namespace {

const QString totalsStoreName = QStringLiteral("Listening Stats");

// Berlin: midnight of 1 May 2024 is 22:00 UTC the day before; 31 March 2024 has 23 hours.
QDateTime utc(const char* text)
{
    // The parsed result is used unchecked, so each text must be one that parseDate accepts, such
    // as 2024-05-01T12:00:00Z.
    return *ListeningFiles::parseDate(QString::fromLatin1(text));
}

class ListeningStatsTest : public HistoryFixture {
protected:
    // The base fixture's home and virtual time are built before this member and outlive it, so the
    // totals open and close inside the temporary home.
    ListeningStats stats{QTimeZone("Europe/Berlin")};
};

// Two sessions a second apart fall on either side of Berlin midnight and must land on different
// days, though in UTC both belong to 30 April.
TEST_F(ListeningStatsTest, CreditsTheLocalDayOnWhichASessionEnded)
{
    stats.recordListening(QStringLiteral("a"), utc("2024-04-30T21:59:59Z"), 60); // 23:59:59 on 30 April
    stats.recordListening(QStringLiteral("a"), utc("2024-04-30T22:00:00Z"), 120); // 00:00:00 on 1 May
    stats.recordListening(QStringLiteral("a"), utc("2024-05-01T12:00:00Z"), 30);
    const auto days = stats.allDailyTotals();
    ASSERT_EQ(days.size(), 2u);
    // A day is kept as the UTC moment of its local midnight: 30 April in Berlin begins at 22:00
    // UTC on the 29th.
    EXPECT_EQ(days[0].date, utc("2024-04-29T22:00:00Z"));
    EXPECT_EQ(days[0].totalListenTime, 60);
    EXPECT_EQ(days[1].date, utc("2024-04-30T22:00:00Z"));
    // The second and third sessions share 1 May: 120 + 30 = 150. The song's own total runs across
    // days: 60 + 120 + 30 = 210.
    EXPECT_EQ(days[1].totalListenTime, 150);
    EXPECT_EQ(stats.trackedSongCount(), 1u);
    EXPECT_EQ(stats.listenTime(QStringLiteral("a")), 210);
    // 21:00 UTC is 23:00 in Berlin, still 1 May, so the answer is that whole day: 150 / 60 = 2.5
    // minutes.
    EXPECT_DOUBLE_EQ(stats.listenMinutes(utc("2024-05-01T21:00:00Z")), 2.5);
}

TEST_F(ListeningStatsTest, InsertsEarlierDaysInDateOrder)
{
    // Recorded as 3, 1, 2 May, so one day has to go in at the front and one in the middle.
    stats.recordListening(QStringLiteral("a"), utc("2024-05-03T10:00:00Z"), 60);
    stats.recordListening(QStringLiteral("b"), utc("2024-05-01T10:00:00Z"), 60);
    stats.recordListening(QStringLiteral("b"), utc("2024-05-02T10:00:00Z"), 60);
    const auto days = stats.allDailyTotals();
    ASSERT_EQ(days.size(), 3u);
    EXPECT_LT(days[0].date, days[1].date);
    EXPECT_LT(days[1].date, days[2].date);
    // The most recent day is the latest by date, 3 May, not the one recorded last.
    EXPECT_EQ(stats.recentDailyTotals(1).front().date, days[2].date);
}

// Fixed arithmetic fails on the short day: 23:30 on the clock is only 22.5 hours after midnight.
// Going back 23.5 hours from 21:30 UTC would give 22:00 UTC, an hour before the day began.
TEST_F(ListeningStatsTest, DaysFollowSummerTime)
{
    // 23:30 on 31 March (summer time since 02:00 that morning) still belongs to 31 March.
    EXPECT_EQ(stats.startOfDay(utc("2024-03-31T21:30:00Z")), utc("2024-03-30T23:00:00Z"));
    // This midnight already has the summer offset of two hours, hence 22:00 UTC, while that of 31
    // March still had one hour, hence 23:00.
    EXPECT_EQ(stats.startOfDay(utc("2024-04-01T12:00:00Z")), utc("2024-03-31T22:00:00Z"));
}

TEST_F(ListeningStatsTest, AnswersRangesAndTotalsInMinutes)
{
    stats.recordListening(QStringLiteral("a"), utc("2024-05-01T10:00:00Z"), 90);
    stats.recordListening(QStringLiteral("b"), utc("2024-05-03T10:00:00Z"), 30);
    // Both ends widen to whole local days. The range starts after the session of 1 May and ends
    // before that of 3 May, yet both count: 90 + 30 = 120 seconds, 2 minutes.
    EXPECT_DOUBLE_EQ(stats.listenMinutes(utc("2024-05-01T20:00:00Z"), utc("2024-05-03T05:00:00Z")), 2.0);
    // Both ends lie on 2 May in Berlin, a day without an entry, which counts as zero.
    EXPECT_DOUBLE_EQ(stats.listenMinutes(utc("2024-05-02T00:00:00Z"), utc("2024-05-02T20:00:00Z")), 0.0);
    // A range whose end comes before its start gives zero rather than being swapped.
    EXPECT_DOUBLE_EQ(stats.listenMinutes(utc("2024-05-03T10:00:00Z"), utc("2024-05-01T10:00:00Z")), 0.0);
    EXPECT_DOUBLE_EQ(stats.allTimeListenMinutes(), 2.0);
    EXPECT_DOUBLE_EQ(stats.listenMinutes(utc("2024-05-01T10:00:00Z")), 1.5);
    EXPECT_TRUE(stats.topSongs(0).empty());
    const auto top = stats.topSongs(10);
    ASSERT_EQ(top.size(), 2u);
    // Top songs carry seconds, unlike the minute answers above; a leads with 90 against 30.
    EXPECT_EQ(top[0], std::make_pair(QStringLiteral("a"), 90.0));
}

TEST_F(ListeningStatsTest, NeverTakesNonFiniteOrNegativeTimes)
{
    EXPECT_FALSE(stats.recordListening(QStringLiteral("a"), utc("2024-05-01T10:00:00Z"), std::numeric_limits<double>::infinity()));
    // NaN compares false with everything, so a test for negative times alone would let it through,
    // and once added it would turn every later sum into NaN.
    EXPECT_FALSE(stats.recordListening(QStringLiteral("a"), utc("2024-05-01T10:00:00Z"), std::nan("")));
    EXPECT_FALSE(stats.recordListening(QStringLiteral("a"), utc("2024-05-01T10:00:00Z"), -1));
    EXPECT_EQ(stats.trackedSongCount(), 0u);
    stats.recordListening(QStringLiteral("a"), utc("2024-05-01T10:00:00Z"), 5);
    stats.storage().saveNow();
    // After the refusals and one good addition, the saved file must still decode; totals with a
    // negative time would be refused whole.
    EXPECT_TRUE(ListeningFiles::decodeTotals(readStore(totalsStoreName)));
}

TEST_F(ListeningStatsTest, TakesRecordedEventsAndClears)
{
    HistoryEvents history;
    // A store name of its own keeps these totals apart from the fixture's.
    ListeningStats observing(QTimeZone("Europe/Berlin"), QStringLiteral("Observing Stats"));
    observing.followHistory(history);
    // The total is checked straight after the signal, without running pending work, so the event
    // must be credited during the emit itself.
    emit history.eventRecorded({QStringLiteral("a"), utc("2024-05-01T10:00:00Z"), 42, true});
    EXPECT_EQ(observing.listenTime(QStringLiteral("a")), 42);
    observing.clear();
    EXPECT_EQ(observing.allTimeListenMinutes(), 0);
    EXPECT_EQ(observing.trackedDayCount(), 0u);
}

TEST_F(ListeningStatsTest, AnUnreadableFileIsMovedAsideAndReplacedByTheNextAddition)
{
    // Sound JSON with every field present; the all-time total being text is enough to have the
    // file refused.
    writeStore(QStringLiteral("Broken Stats"), R"({"version":1,"songStats":{},"dailyTotals":[],"allTimeListenTime":"lots"})");
    ListeningStats broken(QTimeZone("Europe/Berlin"), QStringLiteral("Broken Stats"));
    EXPECT_EQ(broken.trackedSongCount(), 0u);
    broken.recordListening(QStringLiteral("a"), utc("2024-05-01T10:00:00Z"), 5);
    EXPECT_TRUE(VeskKitCore::StorageManager::flushAll().empty());
    const auto saved = ListeningFiles::decodeTotals(readStore(QStringLiteral("Broken Stats")));
    ASSERT_TRUE(saved);
    // Just the 5 seconds added since: nothing of the refused file is carried over.
    EXPECT_EQ(saved->allTimeListenTime, 5);
    // Writing the new file must leave the one set aside in place.
    EXPECT_EQ(QDir(home.dataFolder()).entryList({QStringLiteral("Broken Stats.unreadable-*")}, QDir::Files).size(), 1);
}

} // namespace
