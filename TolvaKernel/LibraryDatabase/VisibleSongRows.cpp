/*
 * Runs one named read on the library database and decodes the songs that user data does not mark
 * as hidden.
 */
#include "TolvaKernel/LibraryDatabase/VisibleSongRows.h"

#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace Tolva::VisibleSongRows {

std::vector<SongRecord> all(const LibraryDatabase& database)
{
    return database.read("cachedDatabaseSongs", [](SQLite::Database& db) {
        // The left join keeps songs without a metadata row; COALESCE turns their null into 0, so
        // they count as visible.
        SQLite::Statement statement(db, "SELECT s.* FROM songs s LEFT JOIN user_metadata m ON m.song_id = s.id "
                                        "WHERE COALESCE(m.is_hidden, 0) = 0");
        return SongRecord::decodeAll(db, statement);
    });
}

} // namespace Tolva::VisibleSongRows
