#include "TolvaKernel/LibraryDatabase/SongTotals.h"

#include "TolvaKernel/LibraryDatabase/DirectRows.h"
#include "TolvaKernel/LibraryDatabase/GroupingSQL.h"
#include "TolvaKernel/LibraryDatabase/SongChangeStamp.h"
#include "TolvaKernel/LibraryDatabase/UnicodeSQLFunctions.h"

#include <QSet>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <unordered_set>

namespace Tolva {

namespace {

// Each row is a run of songs alike in the grouped columns, which the listings' index holds in this
// order, so the runs come without a sort. Its columns are the run's songs, then the values the counts
// take of it, NULL where they take none: the album title and album artist of the album key (the artist
// NULL for a compilation, whose key takes the various-artists text) and the album artist of the artist
// listing. SQLite applies the counts' own tests; the distinct values are gathered here, and each album
// is lower-cased once.
const char* const listingStatement =
    "SELECT COUNT(*), CASE WHEN album_title != '' THEN album_title END,"
    " CASE WHEN is_part_of_compilation THEN NULL ELSE COALESCE(album_artist_name, '') END,"
    " CASE WHEN is_part_of_compilation = 0 AND album_artist_name != '' THEN album_artist_name END"
    " FROM songs GROUP BY album_title, album_artist_name, is_part_of_compilation";
enum ListingColumn { runLength, albumTitle, albumArtist, listedArtist };

// A column's value as bytes that are equal exactly when SQLite's DISTINCT finds the values equal: the
// type, then the value. The columns compared hold texts, or integers and reals that are never equal.
void appendValue(std::string& key, sqlite3_stmt* row, int column)
{
    const int type = sqlite3_column_type(row, column);
    key.push_back(char(type));
    if (type == SQLITE_INTEGER) {
        const sqlite3_int64 value = sqlite3_column_int64(row, column);
        key.append(reinterpret_cast<const char*>(&value), sizeof value);
    } else if (type == SQLITE_FLOAT) {
        const double value = sqlite3_column_double(row, column);
        key.append(reinterpret_cast<const char*>(&value), sizeof value);
    } else if (type != SQLITE_NULL) {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(row, column));
        const auto length = std::uint32_t(sqlite3_column_bytes(row, column));
        key.append(reinterpret_cast<const char*>(&length), sizeof length);
        key.append(bytes, length);
    }
}

// The distinct values of a few columns taken together, of the rows whose first column is not NULL.
// Neighbouring rows mostly share them (an album's runs lie together), so the last one is checked first.
class DistinctValues {
public:
    // Answers whether the row's values were new.
    bool add(sqlite3_stmt* row, std::initializer_list<int> columns)
    {
        if (sqlite3_column_type(row, *columns.begin()) == SQLITE_NULL)
            return false;
        key_.clear();
        for (const int column : columns)
            appendValue(key_, row, column);
        if (key_ == last_)
            return false;
        last_ = key_;
        return seen_.insert(key_).second;
    }
    qint64 count() const { return qint64(seen_.size()); }

private:
    std::string key_;
    std::string last_;
    std::unordered_set<std::string> seen_;
};

// The text the lower-casing function reads of the column, none where it reads none.
std::optional<QString> columnText(sqlite3_stmt* row, int column)
{
    const int type = sqlite3_column_type(row, column);
    if (type != SQLITE_TEXT && type != SQLITE_BLOB)
        return std::nullopt;
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(row, column));
    return UnicodeSQLFunctions::valueText(type, QByteArrayView(bytes, sqlite3_column_bytes(row, column)));
}

// The album keys of GroupingSQL::albumKey, made once per distinct title and album artist.
class AlbumKeys {
public:
    void add(sqlite3_stmt* row)
    {
        if (!pairs_.add(row, {albumTitle, albumArtist}))
            return;
        // A title or artist the lower-casing function gives no text of makes no key, as in SQL.
        const bool compilation = sqlite3_column_type(row, albumArtist) == SQLITE_NULL;
        const std::optional<QString> title = columnText(row, albumTitle);
        const std::optional<QString> artist = compilation ? std::optional(various_) : columnText(row, albumArtist);
        if (title && artist)
            keys_.insert(UnicodeSQLFunctions::lowercased(*title) + QStringLiteral("|||") +
                         UnicodeSQLFunctions::lowercased(*artist));
    }
    qint64 count() const { return qint64(keys_.size()); }

private:
    const QString various_ = GroupingSQL::lowercasedVariousArtists();
    DistinctValues pairs_;
    QSet<QString> keys_;
};

} // namespace

ListingTotals ListingTotals::count(SQLite::Database& db)
{
    DirectRows rows(db, listingStatement);
    sqlite3_stmt* row = rows.handle();
    ListingTotals totals;
    AlbumKeys albums;
    DistinctValues artists;
    while (rows.step()) {
        totals.songs += sqlite3_column_int64(row, runLength);
        albums.add(row);
        artists.add(row, {listedArtist});
    }
    totals.albums = albums.count();
    totals.artists = artists.count();
    return totals;
}

SizeTotals SizeTotals::count(SQLite::Database& db)
{
    SQLite::Statement sums(db, "SELECT TOTAL(playback_duration), COALESCE(SUM(file_size), 0) FROM songs");
    sums.executeStep();
    return {sums.getColumn(0).getDouble(), sums.getColumn(1).getInt64()};
}

template <class Totals>
Totals KeptSongTotals::read(SQLite::Database& db) const
{
    std::optional<Stamped<Totals>>& kept = std::get<std::optional<Stamped<Totals>>>(kept_);
    // The stamp of the same snapshot as the songs counted: a write after it draws another.
    const QByteArray stamp = SongChangeStamp::read(db);
    {
        std::lock_guard lock(mutex_);
        if (kept && kept->stamp == stamp)
            return kept->totals;
    }
    const Totals totals = Totals::count(db);
    std::lock_guard lock(mutex_);
    kept = Stamped<Totals>{stamp, totals};
    return totals;
}

template ListingTotals KeptSongTotals::read<ListingTotals>(SQLite::Database&) const;
template SizeTotals KeptSongTotals::read<SizeTotals>(SQLite::Database&) const;
template GenreTotal KeptSongTotals::read<GenreTotal>(SQLite::Database&) const;
template ComposerTotal KeptSongTotals::read<ComposerTotal>(SQLite::Database&) const;
template YearTotal KeptSongTotals::read<YearTotal>(SQLite::Database&) const;

} // namespace Tolva
