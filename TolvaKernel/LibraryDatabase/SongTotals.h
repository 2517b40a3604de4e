#pragma once

#include <SQLiteCpp/Database.h>

#include <QByteArray>
#include <QtGlobal>

#include <mutex>
#include <optional>
#include <tuple>

namespace Tolva {

// What every song of the library adds up to, hidden ones too, each counted as UtilityQueries defines
// it, in parts that are each one statement (inside a read).

// What the album and artist listings' columns give: read from the index that holds them, in its order,
// a row per run of songs alike in them, not per song.
struct ListingTotals {
    qint64 songs = 0;
    qint64 albums = 0;
    qint64 artists = 0;

    static ListingTotals count(SQLite::Database& db);
};

// The rest, a statement each.
struct SizeTotals {
    double seconds = 0;
    qint64 bytes = 0;

    static SizeTotals count(SQLite::Database& db);
};

// The number of distinct values its statement counts.
template <const char* Statement>
struct DistinctTotal {
    qint64 value = 0;

    static DistinctTotal count(SQLite::Database& db) { return {db.execAndGet(Statement).getInt64()}; }
};
namespace DistinctStatements {
inline constexpr char genres[] = "SELECT COUNT(DISTINCT genre) FROM songs WHERE genre IS NOT NULL AND genre != ''";
inline constexpr char composers[] =
    "SELECT COUNT(DISTINCT composer) FROM songs WHERE composer IS NOT NULL AND composer != ''";
inline constexpr char years[] =
    "SELECT COUNT(DISTINCT year_released) FROM songs WHERE year_released IS NOT NULL AND year_released > 0";
} // namespace DistinctStatements
using GenreTotal = DistinctTotal<DistinctStatements::genres>;
using ComposerTotal = DistinctTotal<DistinctStatements::composers>;
using YearTotal = DistinctTotal<DistinctStatements::years>;

// The last count of each part with the song change stamp it was made under, so that a read taken after
// no song was written answers without reading the songs again: the totals depend on the songs table
// alone, and every write of a song row draws a new stamp (see SongChangeStamp). A part is counted only
// when asked for. Any thread: what is kept is guarded by the mutex, and two threads that both miss count
// each on their own snapshot.
class KeptSongTotals {
public:
    // Inside a read: the part's totals of its snapshot.
    template <class Totals>
    Totals read(SQLite::Database& db) const;

private:
    template <class Totals>
    struct Stamped {
        QByteArray stamp;
        Totals totals;
    };

    mutable std::mutex mutex_;
    mutable std::tuple<std::optional<Stamped<ListingTotals>>, std::optional<Stamped<SizeTotals>>,
                       std::optional<Stamped<GenreTotal>>, std::optional<Stamped<ComposerTotal>>,
                       std::optional<Stamped<YearTotal>>>
        kept_;
};

} // namespace Tolva
