#pragma once

#include "TolvaKernel/LibraryDatabase/DatabaseAccess.h"
#include "TolvaKernel/LibraryDatabase/LyricsRecord.h"

#include <optional>
#include <vector>

namespace Tolva {

// Rows of lyrics: one per song at most, saved whole by update-or-insert on `song_id`.
class LyricsRows {
public:
    explicit LyricsRows(DatabaseAccess& access) : access_(access) {}

    // Saving a record for a song missing from `songs` fails on the foreign key; in a list the first
    // failure leaves none of the list saved. An empty list opens no transaction.
    void saveLyricsRecord(const LyricsRecord& record);
    void saveLyricsRecords(const std::vector<LyricsRecord>& records);
    // No error when the song has no row.
    void deleteLyrics(const QString& songID);
    std::optional<LyricsRecord> lyricsRecord(const QString& songID) const;

    // The song's row, read inside a transaction the caller already holds.
    static std::optional<LyricsRecord> fetchLyrics(SQLite::Database& db, const QString& songID);

private:
    DatabaseAccess& access_;
};

} // namespace Tolva
