#include "TolvaKernel/LibraryDatabase/MaintenanceQueries.h"

#include "VeskKitCore/Clock.h"

namespace Tolva {

void MaintenanceQueries::setMetaValue(const std::optional<QString>& value, const QString& key)
{
    access_.write("setMetaValue", [&](SQLite::Database& db) {
        if (value) {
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
    std::string sql = "SELECT id, filename, asset_url FROM songs WHERE is_system_library_item = 0";
    if (missingYear)
        sql += " AND year_released IS NULL";
    if (missingLyrics)
        sql += " AND id NOT IN (SELECT song_id FROM lyrics WHERE plain IS NOT NULL AND plain != '')";
    return access_.read("fileBasedSongs", [&](SQLite::Database& db) {
        SQLite::Statement statement(db, sql);
        std::vector<FileBasedSongEntry> entries;
        while (statement.executeStep()) {
            entries.push_back({RowCoding::requiredText(statement, 0, "id"), RowCoding::optionalText(statement, 1),
                               RowCoding::requiredText(statement, 2, "asset_url")});
        }
        return entries;
    });
}

void MaintenanceQueries::setYearsReleased(const std::vector<std::pair<QString, qint64>>& years)
{
    if (years.empty())
        return;
    access_.write("setYearsReleased", [&](SQLite::Database& db) {
        SQLite::Statement statement(db, "UPDATE songs SET year_released = ? WHERE id = ?");
        for (const auto& [songID, year] : years) {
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
        SQLite::Statement statement(db, "INSERT INTO lyrics (song_id, plain, timed_json, last_modified) VALUES (?, ?, NULL, ?)\n"
                                        "ON CONFLICT(song_id) DO UPDATE SET plain = excluded.plain, "
                                        "last_modified = excluded.last_modified");
        for (const auto& [songID, plain] : lyrics) {
            statement.reset();
            RowCoding::bind(statement, 1, songID);
            RowCoding::bind(statement, 2, plain);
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
        DatabaseAccess::forEachIdBatch(songIDs, [&](std::span<const QString> batch, const std::string& placeholders) {
            SQLite::Statement statement(db, "UPDATE songs SET normalization_gain_db = NULL WHERE id IN (" +
                                                placeholders + ")");
            DatabaseAccess::bindTexts(statement, batch);
            statement.exec();
        });
    });
}

} // namespace Tolva
