/*
 * Records listening as one play_events row per session and as running totals per song and per day.
 * Rows tied to a song are inserted through a SELECT that checks the song still exists, so a play
 * of a deleted song is dropped without an error. fetchListeningStats takes a connection instead of
 * going through access_, so it runs inside whatever read or write its caller has open.
 */
#include "TolvaKernel/LibraryDatabase/PlayEventRows.h"

#include "TolvaKernel/LibraryDatabase/RecordColumns.h"

#include "VeskKitCore/Clock.h"

namespace Tolva {

void PlayEventRows::insertPlayEvent(const QString& songID, const QDateTime& timestamp, double listenDuration,
                                    bool completed)
{
    access_.write("insertPlayEvent", [&](SQLite::Database& db) {
        // For an unknown id the SELECT yields no row and nothing is inserted. The id is bound
        // twice, as the value and for the check.
        SQLite::Statement statement(db, "INSERT INTO play_events (song_id, timestamp, listen_duration, completed)\n"
                                        "SELECT ?, ?, ?, ? WHERE EXISTS (SELECT 1 FROM songs WHERE id = ?);");
        RowCoding::bind(statement, 1, songID);
        RowCoding::bind(statement, 2, timestamp);
        RowCoding::bind(statement, 3, listenDuration);
        RowCoding::bind(statement, 4, completed);
        RowCoding::bind(statement, 5, songID);
        statement.exec();
    });
}

void PlayEventRows::addListeningTime(double seconds, const QString& songID, const QDateTime& day)
{
    const QDateTime now = VeskKitCore::Clock::current().now();
    access_.write("addListeningTime", [&](SQLite::Database& db) {
        // excluded is the row offered for insertion: 120 seconds stored and 30 offered give 150.
        SQLite::Statement perSong(db, "INSERT INTO listening_stats (song_id, total_listen_time, last_updated)\n"
                                      "SELECT ?, ?, ? WHERE EXISTS (SELECT 1 FROM songs WHERE id = ?)\n"
                                      "ON CONFLICT(song_id) DO UPDATE\n"
                                      "    SET total_listen_time = total_listen_time + excluded.total_listen_time,\n"
                                      "        last_updated = excluded.last_updated;");
        RowCoding::bind(perSong, 1, songID);
        RowCoding::bind(perSong, 2, seconds);
        RowCoding::bind(perSong, 3, now);
        RowCoding::bind(perSong, 4, songID);
        perSong.exec();

        // This total has no song check, so the day grows even when the per-song insert was
        // skipped. Rows merge only on an equal date, and day is bound as given, so callers must
        // pass the same value throughout a day.
        SQLite::Statement perDay(db, "INSERT INTO listening_stats_daily (date, total_listen_time) VALUES (?, ?)\n"
                                     "ON CONFLICT(date) DO UPDATE\n"
                                     "    SET total_listen_time = total_listen_time + excluded.total_listen_time;");
        RowCoding::bind(perDay, 1, day);
        RowCoding::bind(perDay, 2, seconds);
        perDay.exec();
    });
}

std::optional<ListeningStatsRecord> PlayEventRows::fetchListeningStats(SQLite::Database& db, const QString& songID)
{
    SQLite::Statement statement(db, "SELECT * FROM listening_stats WHERE song_id = ? LIMIT 1");
    RowCoding::bind(statement, 1, songID);
    return RecordColumns::decodeFirst<ListeningStatsRecord>(statement);
}

} // namespace Tolva
