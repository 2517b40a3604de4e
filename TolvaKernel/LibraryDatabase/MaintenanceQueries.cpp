/*
 * Each public query or write runs as a lambda passed to access_ under an operation name, on the
 * connection that access_ hands in. The two song walks share visitSongPage, which resumes by
 * rowid: a caller passes the last row it received back as afterRow. The batch setters return early
 * on an empty list and otherwise do all their work inside one access_.write, so a failure on one
 * item concerns the whole call.
 */
#include "TolvaKernel/LibraryDatabase/MaintenanceQueries.h"

#include "VeskKitCore/Clock.h"

#include <algorithm>

namespace Tolva {

// Only a missing optional deletes; an empty text is still a value and takes the insert branch.
void MaintenanceQueries::setMetaValue(const std::optional<QString>& value, const QString& key)
{
    access_.write("setMetaValue", [&](SQLite::Database& db) {
        if (value) {
            // Overwriting depends on a uniqueness constraint on key. Without one, REPLACE would
            // find no conflict and add a second row for the same key.
            SQLite::Statement statement(db, "INSERT OR REPLACE INTO schema_meta (key, value) VALUES (?, ?)");
            RowCoding::bind(statement, 1, key);
            RowCoding::bind(statement, 2, *value);
            statement.exec();
        } else {
            SQLite::Statement statement(db, "DELETE FROM schema_meta WHERE key = ?");
            RowCoding::bind(statement, 1, key);
            statement.exec();
        }
    });
}

std::optional<QString> MaintenanceQueries::metaValueForKey(const QString& key) const
{
    return access_.read("metaValueForKey", [&](SQLite::Database& db) -> std::optional<QString> {
        SQLite::Statement statement(db, "SELECT value FROM schema_meta WHERE key = ?");
        RowCoding::bind(statement, 1, key);
        if (!statement.executeStep())
            return std::nullopt;
        return RowCoding::optionalText(statement, 0);
    });
}

std::vector<MaintenanceQueries::FileBasedSongEntry> MaintenanceQueries::fileBasedSongs(bool missingYear,
                                                                                      bool missingLyrics) const
{
    // Asks for one page with a limit no table reaches, so the whole answer is held in memory at
    // once. The paged overload suits large libraries better.
    return fileBasedSongs(missingYear, missingLyrics, 0, std::numeric_limits<std::int64_t>::max()).entries;
}

namespace {

// One page of song rows in row order after `afterRow`, at most `limit` of them: `columns` follow the
// rowid and `conditions` (each " AND ...") narrow the rows; `visit` gets each row with its rowid.
// Pages start where the last ended, without an OFFSET that would walk the rows before it again.
template <class Visit>
void visitSongPage(SQLite::Database& db, const std::string& columns, const std::string& conditions,
                   std::int64_t afterRow, std::size_t limit, Visit visit)
{
    // Both strings are spliced into the SQL unescaped, so they must be fixed text from the code,
    // never input. A condition must not hold a placeholder either: it would stand between the two
    // here, take index 2 and push the limit to 3.
    SQLite::Statement statement(db, "SELECT rowid, " + columns + " FROM songs WHERE rowid > ?" + conditions +
                                        " ORDER BY rowid LIMIT ?");
    statement.bind(1, afterRow);
    // The clamp keeps the cast from going negative: a std::size_t above the signed maximum would
    // become a negative LIMIT, which SQLite reads as no limit.
    statement.bind(2, static_cast<std::int64_t>(std::min<std::size_t>(limit, std::numeric_limits<std::int64_t>::max())));
    while (statement.executeStep())
        visit(statement.getColumn(0).getInt64(), statement);
}

} // namespace

MaintenanceQueries::FileBasedSongPage MaintenanceQueries::fileBasedSongs(bool missingYear, bool missingLyrics,
                                                                         std::int64_t afterRow, std::size_t limit) const
{
    std::string conditions = " AND is_system_library_item = 0";
    if (missingYear)
        conditions += " AND year_released IS NULL";
    // A song passes when it has no lyrics row at all, and also when its row holds a NULL or empty
    // plain text.
    if (missingLyrics)
        conditions += " AND NOT EXISTS (SELECT 1 FROM lyrics WHERE lyrics.song_id = songs.id"
                      " AND lyrics.plain IS NOT NULL AND lyrics.plain != '')";
    return access_.read("fileBasedSongs", [&](SQLite::Database& db) {
        FileBasedSongPage page{.entries = {}, .lastRow = afterRow};
        visitSongPage(db, "id, filename, asset_url", conditions, afterRow, limit,
                      [&](std::int64_t row, SQLite::Statement& statement) {
                          // Rows arrive in ascending rowid order, so the last assignment is the
                          // highest one. With rows 41, 45 and 47, afterRow 40 and limit 2, the
                          // page holds 41 and 45, lastRow is 45, and the next page starts at 47.
                          page.lastRow = row;
                          page.entries.push_back({RowCoding::requiredText(statement, 1, "id"),
                                                  RowCoding::optionalText(statement, 2),
                                                  RowCoding::requiredText(statement, 3, "asset_url")});
                      });
        return page;
    });
}

std::vector<MaintenanceQueries::SongLocation> MaintenanceQueries::songLocations(std::int64_t afterRow,
                                                                              std::size_t limit) const
{
    return access_.read("songLocations", [&](SQLite::Database& db) {
        std::vector<SongLocation> page;
        // No condition is added, so system library items come too; column 4 tells them apart.
        visitSongPage(db, "id, filename, asset_url, is_system_library_item", "", afterRow, limit,
                      [&](std::int64_t row, SQLite::Statement& statement) {
                          page.push_back({row, RowCoding::requiredText(statement, 1, "id"),
                                          RowCoding::optionalText(statement, 2),
                                          RowCoding::requiredText(statement, 3, "asset_url"),
                                          statement.getColumn(4).getInt() != 0});
                      });
        return page;
    });
}

void MaintenanceQueries::forEachSongLocation(const std::function<void(const SongLocation&)>& visit,
                                             std::size_t pageSize) const
{
    // A page of no rows would never move on.
    pageSize = std::max<std::size_t>(pageSize, 1);
    // SQLite assigns rowids from 1 by default, so 0 lies before the first song.
    std::int64_t afterRow = 0;
    for (;;) {
        // The page is copied out and its read is over before the first visit, so the callback does
        // not run inside the read.
        const std::vector<SongLocation> page = songLocations(afterRow, pageSize);
        for (const SongLocation& location : page)
            visit(location);
        // A short page means the table is used up. With 4500 songs and a page size of 2000 the
        // reads give 2000, 2000 and 500 rows, then stop; with exactly 4000 a third, empty read
        // ends the loop. An empty page always returns here, because pageSize is at least 1, so
        // back() below has an element.
        if (page.size() < pageSize)
            return;
        afterRow = page.back().row;
    }
}

// An id without a song matches no row and is passed over without an error. If an id occurs twice,
// the later year stays.
void MaintenanceQueries::setYearsReleased(const std::vector<std::pair<QString, qint64>>& years)
{
    if (years.empty())
        return;
    access_.write("setYearsReleased", [&](SQLite::Database& db) {
        SQLite::Statement statement(db, "UPDATE songs SET year_released = ? WHERE id = ?");
        for (const auto& [songID, year] : years) {
            // SQLite refuses new bindings on a statement that was stepped and not reset. The reset
            // keeps old bindings, but both are replaced on each turn.
            statement.reset();
            RowCoding::bind(statement, 1, year);
            RowCoding::bind(statement, 2, songID);
            statement.exec();
        }
    });
}

void MaintenanceQueries::savePlainLyrics(const std::vector<std::pair<QString, QString>>& lyrics)
{
    if (lyrics.empty())
        return;
    access_.write("savePlainLyrics", [&](SQLite::Database& db) {
        // The NULL for timed_json reaches only a newly created row. On a conflict the SET list
        // leaves that column out, which is what preserves existing timed lyrics; adding it there
        // would erase them.
        SQLite::Statement statement(db, "INSERT INTO lyrics (song_id, plain, timed_json, last_modified) VALUES (?, ?, NULL, ?)\n"
                                        "ON CONFLICT(song_id) DO UPDATE SET plain = excluded.plain, "
                                        "last_modified = excluded.last_modified");
        for (const auto& [songID, plain] : lyrics) {
            statement.reset();
            RowCoding::bind(statement, 1, songID);
            RowCoding::bind(statement, 2, plain);
            // The clock is read per song, so the times within one call can differ.
            RowCoding::bind(statement, 3, VeskKitCore::Clock::current().now());
            statement.exec();
        }
    });
}

void MaintenanceQueries::clearNormalizationGainForSongIDs(const std::vector<QString>& songIDs)
{
    if (songIDs.empty())
        return;
    access_.write("clearNormalizationGainForSongIDs", [&](SQLite::Database& db) {
        // SQLite caps the bound parameters of one statement, so a long list is split. The loop
        // sits inside the single write, which keeps all batches together; the placeholders are
        // part of the SQL text, so each batch prepares its own statement.
        DatabaseAccess::forEachIdBatch(songIDs, [&](std::span<const QString> batch, const std::string& placeholders) {
            SQLite::Statement statement(db, "UPDATE songs SET normalization_gain_db = NULL WHERE id IN (" +
                                                placeholders + ")");
            DatabaseAccess::bindTexts(statement, batch);
            statement.exec();
        });
    });
}

} // namespace Tolva
