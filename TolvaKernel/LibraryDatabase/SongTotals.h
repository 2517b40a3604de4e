#pragma once

#include "TolvaKernel/LibraryDatabase/SongTallySchema.h"

#include <SQLiteCpp/Database.h>

#include <QByteArray>
#include <QtGlobal>

#include <mutex>
#include <optional>
#include <tuple>

namespace Tolva {

// What every song of the library adds up to, hidden ones too, each counted as UtilityQueries defines
// it, in parts that are each read inside a read from the tallies the triggers on songs keep (see
// SongTallySchema): a row per distinct value, so a read costs as many rows as there are albums, not
// songs, and a write costs a few rows, not a recount. While an upgrade's songs wait to be counted (see
// SongTallyFill), a read counts those songs itself and answers the same.

// What the album and artist listings' columns give.
struct ListingTotals {
    qint64 songs = 0;
    qint64 albums = 0;
    qint64 artists = 0;

    static ListingTotals count(SQLite::Database& db);
};

struct SizeTotals {
    double seconds = 0;
    qint64 bytes = 0;

    static SizeTotals count(SQLite::Database& db);
};

// The number of distinct values of a tally.
template <SongTally Kind>
struct DistinctTotal {
    qint64 value = 0;

    static DistinctTotal count(SQLite::Database& db);
};
using GenreTotal = DistinctTotal<SongTally::genre>;
using ComposerTotal = DistinctTotal<SongTally::composer>;
using YearTotal = DistinctTotal<SongTally::year>;

// The last read of each part with the song change stamp it was made under, so that a read taken after
// no song was written answers from memory: the totals depend on the songs table alone, and every write
// of a song row draws a new stamp (see SongChangeStamp). A part is read only when asked for. Any
// thread: what is kept is guarded by the mutex, and two threads that both miss read each their own
// snapshot.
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
