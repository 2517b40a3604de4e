// Play events are appended with increasing ids, and listening time adds up per song and per day.
#include "LibraryRowsFixture.h"

#include "Support/VirtualTime.h"

using namespace Tolva;
using LibraryRowsTesting::LibraryRowsTest;

namespace {

using PlayEventRowsTest = LibraryRowsTest;

// Writes play events and listening time through database->playEvents() and reads the tables back
// as one line of text each. Events form a log with one row per play, while listening time is added
// onto running totals, one per song and one per day. Both tests also pass a song id that is not in
// the library.
TEST_F(PlayEventRowsTest, EventsOfStoredSongsAreAppendedWithIncreasingIds)
{
    addSongs({QStringLiteral("a")});
    // The unknown song is skipped without an error and uses up no id, so the first event of "a"
    // gets id 1.
    database->playEvents().insertPlayEvent(QStringLiteral("missing"), date("2025-01-01 00:00:00.000"), 30, true);
    database->playEvents().insertPlayEvent(QStringLiteral("a"), date("2025-01-01 00:00:00.000"), 30.5, true);
    database->playEvents().insertPlayEvent(PlayEvent{QStringLiteral("a"), date("2025-01-01 00:10:00.000"), 12, false});
    EXPECT_EQ(text("SELECT group_concat(id || ':' || timestamp || ':' || listen_duration || ':' || completed, ';') "
                   "FROM (SELECT * FROM play_events ORDER BY id)"),
              "1:2025-01-01 00:00:00.000:30.5:1;2:2025-01-01 00:10:00.000:12.0:0");
}

TEST_F(PlayEventRowsTest, ListeningTimeAddsUpPerSongAndPerDay)
{
    TestSupport::VirtualTime time;
    time.setNow(date("2025-05-02 08:00:00.000"));
    addSongs({QStringLiteral("a")});
    const QDateTime day = date("2025-05-01 22:00:00.000");
    database->playEvents().addListeningTime(30, QStringLiteral("a"), day);
    // Moving the virtual clock on makes the second update's time differ from the first.
    time.advanceSeconds(60);
    database->playEvents().addListeningTime(45, QStringLiteral("a"), day);
    database->playEvents().addListeningTime(10, QStringLiteral("missing"), day);
    database->playEvents().addListeningTime(5, QStringLiteral("a"), day.addDays(1));

    // 30 + 45 + 5 = 80 over both days. The update time comes from the clock, 08:00 plus 60
    // seconds, not from the day listened.
    EXPECT_EQ(text("SELECT total_listen_time || '|' || last_updated FROM listening_stats WHERE song_id = 'a'"),
              "80.0|2025-05-02 08:01:00.000");
    // The unknown song gets no row of its own.
    EXPECT_EQ(number("SELECT COUNT(*) FROM listening_stats"), 1);
    // The daily total is not tied to a song, so the first day includes the unknown song's time: 30
    // + 45 + 10 = 85.
    EXPECT_EQ(text("SELECT group_concat(date || '=' || total_listen_time, ';') FROM "
                   "(SELECT * FROM listening_stats_daily ORDER BY date)"),
              "2025-05-01 22:00:00.000=85.0;2025-05-02 22:00:00.000=5.0");
}

} // namespace
