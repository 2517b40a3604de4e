#include "TolvaKernel/LibraryDatabase/FileBasedSongQueries.h"

#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"
#include "TolvaKernel/LibraryDatabase/SongRecord.h"
#include "TolvaKernel/LibraryDatabase/StoredSongURL.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace Tolva::FileBasedSongQueries {

namespace {

constexpr const char* locations = "SELECT filename, asset_url FROM songs WHERE is_system_library_item = 0";

// Every file-based row, its first column whether its stored name is plainly a file below the music
// folder, so the row resolves to a local file: not empty, no scheme, no leading "/" or ".", no segment
// starting with "." (so no "." or ".."). A row whose name is anything else is resolved one by one.
constexpr const char* vouchedLocations = "SELECT (filename IS NOT NULL AND filename <> '' AND instr(filename, '://') = 0 "
                                         "AND substr(filename, 1, 1) NOT IN ('/', '.') AND instr(filename, '/.') = 0), "
                                         "filename, asset_url FROM songs WHERE +is_system_library_item = 0";

std::optional<QString> storedName(SQLite::Statement& row, int column)
{
    const SQLite::Column filename = row.getColumn(column);
    return filename.isNull() ? std::nullopt : std::optional<QString>(QString::fromUtf8(filename.getText()));
}

// The local path the row's filename and asset URL (from column `first` on) resolve to, if they
// resolve to a local file.
std::optional<QString> localPathOf(SQLite::Statement& row, int first)
{
    const auto url = SongRecord::resolvedAssetURL(storedName(row, first), QString::fromUtf8(row.getColumn(first + 1).getText()));
    if (!url || !url->isLocalFile())
        return std::nullopt;
    return url->toLocalFile();
}

} // namespace

void forEachLocation(const LibraryDatabase& database,
                     const std::function<void(const std::optional<QString>& filename, const QString& assetURL)>& visit)
{
    database.read("fileBasedSongPaths", [&](SQLite::Database& db) {
        SQLite::Statement statement(db, locations);
        while (statement.executeStep())
            visit(storedName(statement, 0), QString::fromUtf8(statement.getColumn(1).getText()));
    });
}

Probe probe(const LibraryDatabase& database, std::size_t limit)
{
    return database.read("fileBasedSongs", [&](SQLite::Database& db) {
        Probe found;
        SQLite::Statement first(db, locations);
        bool more = true;
        while (found.firstPaths.size() < limit && (more = first.executeStep()))
            if (const auto path = localPathOf(first, 0))
                found.firstPaths.push_back(*path);
        if (!more) {
            found.count = qint64(found.firstPaths.size());
            return found;
        }
        // Without a music folder every row is resolved.
        const bool withFolder = StoredSongURL::musicFolderPath().has_value();
        SQLite::Statement rows(db, vouchedLocations);
        while (rows.executeStep())
            found.count += (withFolder && rows.getColumn(0).getInt() != 0) || localPathOf(rows, 1) ? 1 : 0;
        return found;
    });
}

} // namespace Tolva::FileBasedSongQueries
