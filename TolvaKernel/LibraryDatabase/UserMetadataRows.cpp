/*
 * Writes and reads the user_metadata rows of songs. Apart from fetchUserMetadata, the methods hand
 * DatabaseAccess an operation name and a lambda, and the lambda prepares its statement on the
 * connection it is given. Two of the saves go through RecordUpsert, while saveUserMetadata and
 * recordPlay carry their own SQL, in which an EXISTS test turns a song missing from `songs` into
 * no row instead of an error. fetchUserMetadata is the shared reader of a single row.
 */
#include "TolvaKernel/LibraryDatabase/UserMetadataRows.h"

#include "TolvaKernel/LibraryDatabase/RecordUpsert.h"

namespace Tolva {

void UserMetadataRows::saveUserMetadataRecord(const UserMetadataRecord& record)
{
    access_.write("saveUserMetadataRecord",
                  [&](SQLite::Database& db) { RecordUpsert<UserMetadataRecord>(db).save(record); });
}

void UserMetadataRows::saveUserMetadataRecords(const std::vector<UserMetadataRecord>& records)
{
    if (records.empty())
        return;
    access_.write("saveUserMetadataRecords",
                  [&](SQLite::Database& db) { RecordUpsert<UserMetadataRecord>::saveAll(db, records); });
}

void UserMetadataRows::saveUserMetadata(const std::vector<UserMetadataRecord>& records)
{
    if (records.empty())
        return;
    access_.write("saveUserMetadata", [&](SQLite::Database& db) {
        // OR REPLACE drops a row already stored under the song and inserts the new one, so nothing
        // of the old row is merged in. For a missing song the SELECT yields no row, so nothing is
        // inserted.
        SQLite::Statement statement(db, "INSERT OR REPLACE INTO user_metadata "
                                        "(song_id, is_favorite, is_hidden, skip_when_shuffling, "
                                        "play_count, skip_count, date_last_played, last_modified) "
                                        "SELECT ?, ?, ?, ?, ?, ?, ?, ? "
                                        "WHERE EXISTS (SELECT 1 FROM songs WHERE id = ?);");
        for (const UserMetadataRecord& record : records) {
            // A statement that has been stepped must be reset before it takes new bindings; one
            // prepared statement serves the whole list.
            statement.reset();
            RecordColumns::bind(statement, record);
            // The record fills the first eight placeholders, in the order of the column list, and
            // the EXISTS test takes the ninth. A column added to the record shifts this index.
            RowCoding::bind(statement, 9, record.songID);
            statement.exec();
        }
    });
}

void UserMetadataRows::deleteUserMetadata(const QString& songID)
{
    access_.write("deleteUserMetadata", [&](SQLite::Database& db) {
        SQLite::Statement statement(db, "DELETE FROM user_metadata WHERE song_id = ?");
        RowCoding::bind(statement, 1, songID);
        statement.exec();
    });
}

std::optional<UserMetadataRecord> UserMetadataRows::recordPlay(const QString& songID, const QDateTime& playedAt,
                                                               const QDateTime& modified)
{
    return access_.write("recordPlay", [&](SQLite::Database& db) {
        // A first play inserts a row with a count of 1. On a conflict the bare play_count is the
        // stored value, so 4 becomes 5, while `excluded` holds the values just offered; flags and
        // skip count stay as they were. The WHERE also keeps SQLite from parsing ON CONFLICT as a
        // join condition of the SELECT.
        SQLite::Statement statement(db, "INSERT INTO user_metadata (song_id, play_count, date_last_played, last_modified) "
                                        "SELECT ?, 1, ?, ? WHERE EXISTS (SELECT 1 FROM songs WHERE id = ?) "
                                        "ON CONFLICT(song_id) DO UPDATE SET play_count = play_count + 1, "
                                        "date_last_played = excluded.date_last_played, last_modified = excluded.last_modified;");
        RowCoding::bind(statement, 1, songID);
        RowCoding::bind(statement, 2, playedAt);
        RowCoding::bind(statement, 3, modified);
        RowCoding::bind(statement, 4, songID);
        statement.exec();
        // Read inside the same write, so the answer includes this play and no later one.
        return fetchUserMetadata(db, songID);
    });
}

std::optional<UserMetadataRecord> UserMetadataRows::userMetadataRecord(const QString& songID) const
{
    return access_.read("userMetadataRecord", [&](SQLite::Database& db) { return fetchUserMetadata(db, songID); });
}

QHash<QString, UserMetadataRecord> UserMetadataRows::userMetadataForSongIDs(const std::vector<QString>& songIDs) const
{
    QHash<QString, UserMetadataRecord> records;
    if (songIDs.empty())
        return records;
    access_.read("userMetadataForSongIDs", [&](SQLite::Database& db) {
        DatabaseAccess::forEachIdBatch(songIDs, [&](std::span<const QString> batch, const std::string& placeholders) {
            SQLite::Statement statement(db, "SELECT * FROM user_metadata WHERE song_id IN (" + placeholders + ")");
            DatabaseAccess::bindTexts(statement, batch);
            // Songs without a row are absent from the result, and an identifier listed twice still
            // ends as one entry.
            for (UserMetadataRecord& record : RecordColumns::decodeAll<UserMetadataRecord>(statement))
                records.insert(record.songID, std::move(record));
        });
    });
    return records;
}

// Works on the caller's connection and never enters access_, which is what lets recordPlay call it
// in the middle of its write.
std::optional<UserMetadataRecord> UserMetadataRows::fetchUserMetadata(SQLite::Database& db, const QString& songID)
{
    SQLite::Statement statement(db, "SELECT * FROM user_metadata WHERE song_id = ? LIMIT 1");
    RowCoding::bind(statement, 1, songID);
    return RecordColumns::decodeFirst<UserMetadataRecord>(statement);
}

} // namespace Tolva
