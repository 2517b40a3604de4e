/*
 * Carries out each operation on lyrics rows inside one named read or write of the database access
 * object, with the SQL run on the connection that call hands to the lambda.
 */
#include "TolvaKernel/LibraryDatabase/LyricsRows.h"

#include "TolvaKernel/LibraryDatabase/RecordUpsert.h"

namespace Tolva {

void LyricsRows::saveLyricsRecord(const LyricsRecord& record)
{
    access_.write("saveLyricsRecord", [&](SQLite::Database& db) { RecordUpsert<LyricsRecord>(db).save(record); });
}

void LyricsRows::saveLyricsRecords(const std::vector<LyricsRecord>& records)
{
    if (records.empty())
        return;
    // One write spans the whole list; a write per record would keep the rows saved before a
    // failing one.
    access_.write("saveLyricsRecords", [&](SQLite::Database& db) { RecordUpsert<LyricsRecord>::saveAll(db, records); });
}

void LyricsRows::deleteLyrics(const QString& songID)
{
    access_.write("deleteLyrics", [&](SQLite::Database& db) {
        SQLite::Statement statement(db, "DELETE FROM lyrics WHERE song_id = ?");
        RowCoding::bind(statement, 1, songID);
        statement.exec();
    });
}

std::optional<LyricsRecord> LyricsRows::lyricsRecord(const QString& songID) const
{
    return access_.read("lyricsRecord", [&](SQLite::Database& db) { return fetchLyrics(db, songID); });
}

// Being static, it has no `access_` to open a second read with and works only on the caller's
// connection.
std::optional<LyricsRecord> LyricsRows::fetchLyrics(SQLite::Database& db, const QString& songID)
{
    SQLite::Statement statement(db, "SELECT * FROM lyrics WHERE song_id = ? LIMIT 1");
    RowCoding::bind(statement, 1, songID);
    return RecordColumns::decodeFirst<LyricsRecord>(statement);
}

} // namespace Tolva
