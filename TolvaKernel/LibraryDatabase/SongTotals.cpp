#include "TolvaKernel/LibraryDatabase/SongTotals.h"

#include "TolvaKernel/LibraryDatabase/GroupingSQL.h"
#include "TolvaKernel/LibraryDatabase/RowCoding.h"
#include "TolvaKernel/LibraryDatabase/RowidSlices.h"
#include "TolvaKernel/LibraryDatabase/SongChangeStamp.h"
#include "TolvaKernel/LibraryDatabase/SongTallyValues.h"
#include "TolvaKernel/LibraryDatabase/UnicodeSQLFunctions.h"

#include <SQLiteCpp/Statement.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace Tolva {

namespace {

std::string kindTest(SongTally kind)
{
    return "kind = " + std::to_string(int(kind));
}

qint64 distinctValues(SQLite::Database& db, SongTally kind)
{
    return db.execAndGet("SELECT COUNT(*) FROM song_tallies WHERE " + kindTest(kind)).getInt64();
}

// The album keys: those of albums not compilations, and a compilation's title with the various-artists
// text, counted once where an album by an artist of that name has the same key.
qint64 albumKeys(SQLite::Database& db)
{
    SQLite::Statement shared(db, "SELECT COUNT(*) FROM song_tallies c JOIN song_tallies a ON a.kind = " +
                                     std::to_string(int(SongTally::albumKey)) + " AND a.value = c.value || '|||' || ?1 WHERE c." +
                                     kindTest(SongTally::compilationTitle));
    RowCoding::bind(shared, 1, UnicodeSQLFunctions::lowercased(GroupingSQL::lowercasedVariousArtists()));
    shared.executeStep();
    return distinctValues(db, SongTally::albumKey) + distinctValues(db, SongTally::compilationTitle) -
           shared.getColumn(0).getInt64();
}

// While songs wait to be counted (see SongTallyFill), the tallies with the waiting songs counted in
// this read; the read costs a pass over those songs, and the figures are those the filled tallies give.
std::optional<SongTallyValues::Counts> unfilledTallies(SQLite::Database& db)
{
    if (!SongTallyFill::pending(db))
        return std::nullopt;
    SongTallyValues::Counts counts;
    counts.addStored(db);
    counts.countSongs(db, RowidSlices::doneThrough(db, SongTallyFill::table), std::numeric_limits<std::int64_t>::max());
    return counts;
}

} // namespace

ListingTotals ListingTotals::count(SQLite::Database& db)
{
    if (const auto counts = unfilledTallies(db)) {
        const QByteArray variousArtists = UnicodeSQLFunctions::lowercased(GroupingSQL::lowercasedVariousArtists()).toUtf8();
        return {.songs = counts->songs(),
                .albums = counts->distinct(SongTally::albumKey) + counts->distinct(SongTally::compilationTitle) -
                          counts->compilationsSharingAKey(variousArtists),
                .artists = counts->distinct(SongTally::listedArtist)};
    }
    return {.songs = db.execAndGet("SELECT songs FROM song_sums").getInt64(),
            .albums = albumKeys(db),
            .artists = distinctValues(db, SongTally::listedArtist)};
}

SizeTotals SizeTotals::count(SQLite::Database& db)
{
    if (const auto counts = unfilledTallies(db))
        return {counts->seconds(), counts->bytes()};
    SQLite::Statement sums(db, "SELECT seconds, bytes FROM song_sums");
    sums.executeStep();
    return {sums.getColumn(0).getDouble(), sums.getColumn(1).getInt64()};
}

template <SongTally Kind>
DistinctTotal<Kind> DistinctTotal<Kind>::count(SQLite::Database& db)
{
    if (const auto counts = unfilledTallies(db))
        return {counts->distinct(Kind)};
    return {distinctValues(db, Kind)};
}

template <class Totals>
Totals KeptSongTotals::read(SQLite::Database& db) const
{
    std::optional<Stamped<Totals>>& kept = std::get<std::optional<Stamped<Totals>>>(kept_);
    // The stamp of the same snapshot as the totals read: a write after it draws another.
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
