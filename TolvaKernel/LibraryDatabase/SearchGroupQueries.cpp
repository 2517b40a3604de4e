/*
 * Reads the few song columns the search groups need, either for the whole table or for given
 * identifiers. Both reads start from the same column list and decode each row by position through
 * one helper. The full read goes in rowid order, which puts each row next to the one before it, so
 * equal group texts can be shared between them.
 */
#include "TolvaKernel/LibraryDatabase/SearchGroupQueries.h"

#include "TolvaKernel/LibraryDatabase/RowCoding.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <string>

namespace Tolva {

namespace {

// groupRowOf reads these columns by position, 0 to 7, so a change of order here needs the same
// change there. The trailing space lets callers append ORDER BY or WHERE directly.
constexpr const char* groupColumns =
    "SELECT id, COALESCE(title, ''), album_title, album_artist_name, artist_name, disc_number, album_track_number, rowid "
    "FROM songs ";

SearchGroupRow groupRowOf(const SQLite::Statement& row)
{
    return {RowCoding::requiredText(row, 0, "id"),
            RowCoding::requiredText(row, 1, "title"),
            RowCoding::optionalText(row, 2),
            RowCoding::optionalText(row, 3),
            RowCoding::optionalText(row, 4),
            int(row.getColumn(5).getInt()),
            int(row.getColumn(6).getInt()),
            row.getColumn(7).getInt64()};
}

// Assigning one QString to another shares its buffer, so equal texts then take memory once. A
// missing text on either side leaves `text` as it is.
void shareWith(std::optional<QString>& text, const std::optional<QString>& earlier)
{
    if (text && earlier && *text == *earlier)
        text = earlier;
}

} // namespace

std::vector<SearchGroupRow> SearchGroupQueries::allRows() const
{
    return access_.read("searchSongGroups", [](SQLite::Database& db) {
        std::vector<SearchGroupRow> all;
        SQLite::Statement statement(db, std::string(groupColumns) + "ORDER BY rowid");
        while (statement.executeStep()) {
            SearchGroupRow row = groupRowOf(statement);
            if (!all.empty()) {
                // Since `before` already shares with its own predecessor, a run of equal texts
                // ends up on one buffer.
                const SearchGroupRow& before = all.back();
                shareWith(row.albumTitle, before.albumTitle);
                shareWith(row.albumArtist, before.albumArtist);
                shareWith(row.artist, before.artist);
            }
            all.push_back(std::move(row));
        }
        return all;
    });
}

std::vector<SearchGroupRow> SearchGroupQueries::rowsOf(const QList<QString>& identifiers) const
{
    return access_.read("searchSongGroups", [&identifiers](SQLite::Database& db) {
        std::vector<SearchGroupRow> read;
        DatabaseAccess::forEachIdBatch(identifiers, [&](std::span<const QString> batch, const std::string& placeholders) {
            // Without ORDER BY the rows come as SQLite finds them; callers that need row order
            // have `order`.
            SQLite::Statement statement(db, std::string(groupColumns) + "WHERE id IN (" + placeholders + ")");
            DatabaseAccess::bindTexts(statement, batch);
            while (statement.executeStep())
                read.push_back(groupRowOf(statement));
        });
        return read;
    });
}

} // namespace Tolva
