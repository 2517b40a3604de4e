/*
 * Runs two named reads over the whole songs table, each selecting just the columns it needs and
 * building its list by hand, row by row. Both go through the borrowed access object, which must
 * outlive this one.
 */
#include "TolvaKernel/LibraryDatabase/WatchSyncQueries.h"

#include "TolvaKernel/LibraryDatabase/RowCoding.h"

namespace Tolva {

std::vector<SongRecord> WatchSyncQueries::choosingRows() const
{
    return access_.read("watchChoosingRows", [](SQLite::Database& db) {
        SQLite::Statement statement(db, "SELECT id, date_added, is_system_library_item, playback_duration, "
                                        "file_size, bitrate FROM songs");
        std::vector<SongRecord> rows;
        while (statement.executeStep()) {
            // Fields outside the six columns keep their defaults, so such a record must not be
            // taken for a complete song.
            SongRecord row;
            // The numbers follow the column order of the SELECT; a column inserted there shifts
            // each one after it.
            RowCoding::read(statement, 0, "id", row.id);
            RowCoding::read(statement, 1, "date_added", row.dateAdded);
            RowCoding::read(statement, 2, "is_system_library_item", row.isSystemLibraryItem);
            RowCoding::read(statement, 3, "playback_duration", row.playbackDuration);
            RowCoding::read(statement, 4, "file_size", row.fileSize);
            RowCoding::read(statement, 5, "bitrate", row.bitrate);
            rows.push_back(std::move(row));
        }
        return rows;
    });
}

std::vector<WatchSyncQueries::StoredFile> WatchSyncQueries::storedFiles() const
{
    return access_.read("watchStoredFiles", [](SQLite::Database& db) {
        SQLite::Statement statement(db, "SELECT id, filename FROM songs");
        std::vector<StoredFile> files;
        while (statement.executeStep()) {
            StoredFile file;
            RowCoding::read(statement, 0, "id", file.id);
            RowCoding::read(statement, 1, "filename", file.filename);
            files.push_back(std::move(file));
        }
        return files;
    });
}

} // namespace Tolva
