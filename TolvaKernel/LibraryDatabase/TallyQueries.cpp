/*
 * Streams narrow rows of songs and user metadata to a callback, without building records or lists
 * of them. The song reads share one column list and one visitor, and differ only in which rows
 * they select. Texts are handed over as views into the current row, so a callback must copy what
 * it wants to keep.
 */
#include "TolvaKernel/LibraryDatabase/TallyQueries.h"

#include "TolvaKernel/LibraryDatabase/DatabaseAccess.h"
#include "TolvaKernel/LibraryDatabase/DirectRows.h"

#include <string>
#include <vector>

namespace Tolva {

namespace {

// visitSongs reads these by position, so the order here and the indexes there change together;
// is_part_of_compilation is 3 and artist_name 4.
constexpr const char* songColumns =
    "SELECT id, album_title, album_artist_name, is_part_of_compilation, artist_name, date_added FROM songs";

// Keeps NULL apart from an empty text, which comes back as an empty view.
std::optional<std::string_view> nullableText(const DirectRows& rows, int index)
{
    if (rows.isNull(index))
        return std::nullopt;
    return rows.text(index);
}

// Reads every row of the statement through DirectRows: SQLite::Column costs a shared pointer per read.
void visitSongs(DirectRows& rows, const std::function<void(const TallySongRow& row)>& take)
{
    while (rows.step()) {
        take({.id = rows.text(0),
              .albumTitle = nullableText(rows, 1),
              .albumArtistName = nullableText(rows, 2),
              .artistName = nullableText(rows, 4),
              .compilation = rows.int64(3) != 0,
              .dateAdded = rows.text(5)});
    }
}

} // namespace

qint64 TallyQueries::highestSongRow(SQLite::Database& db)
{
    // MAX without GROUP BY answers one row even for an empty table, holding NULL, which is read as
    // 0.
    DirectRows rows(db, "SELECT MAX(rowid) FROM songs");
    return rows.step() ? rows.int64(0) : 0;
}

void TallyQueries::forEachSong(SQLite::Database& db, const std::function<void(const TallySongRow& row)>& take)
{
    DirectRows rows(db, songColumns);
    visitSongs(rows, take);
}

void TallyQueries::forEachSongOf(SQLite::Database& db, const QSet<QString>& identifiers,
                                 const std::function<void(const TallySongRow& row)>& take)
{
    // The batches are spans, which need contiguous storage that a QSet does not have. As the set
    // holds each identifier once, no song is visited in two batches.
    const std::vector<QString> ids(identifiers.begin(), identifiers.end());
    DatabaseAccess::forEachIdBatch(ids, [&](std::span<const QString> batch, const std::string& placeholders) {
        DirectRows rows(db, std::string(songColumns).append(" WHERE id IN (").append(placeholders).append(1, ')'),
                        std::vector<QString>(batch.begin(), batch.end()));
        visitSongs(rows, take);
    });
}

void TallyQueries::forEachPlayedOrLiked(SQLite::Database& db, const std::function<void(const TallyUserRow& row)>& take)
{
    // Read straight through: most rows qualify, so an index would only add a lookup per row.
    DirectRows rows(db, "SELECT song_id, play_count, is_favorite FROM user_metadata NOT INDEXED "
                        "WHERE (play_count > 0 OR is_favorite = 1) AND song_id IS NOT NULL");
    while (rows.step())
        take({rows.text(0), rows.int64(1), rows.int64(2) == 1});
}

} // namespace Tolva
