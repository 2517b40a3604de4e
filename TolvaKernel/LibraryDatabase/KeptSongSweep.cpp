/*
 * Tallies the song rows in one paged pass and collects the locations that the folder pass did not
 * list.
 */
#include "TolvaKernel/LibraryDatabase/KeptSongSweep.h"

#include "TolvaKernel/LibraryDatabase/SongRecord.h"

namespace Tolva {

KeptSongSweep KeptSongSweep::run(const MaintenanceQueries& queries, const QSet<QUrl>& kept, std::size_t pageSize)
{
    KeptSongSweep sweep;
    queries.forEachSongLocation(
        [&](const MaintenanceQueries::SongLocation& location) {
            ++sweep.songCount;
            const bool fileBased = !location.isSystemLibraryItem;
            sweep.fileBasedCount += fileBased ? 1 : 0;
            const QUrl url = SongRecord::resolvedAssetURL(location.filename, location.assetURL).value_or(QUrl());
            // A row without a resolved location still counts in the totals but never as removed.
            // Two file-based rows sharing one missing location add one entry to the set but two to
            // fileBasedRemovals.
            if (url.isEmpty() || kept.contains(url))
                return;
            sweep.removed.insert(url);
            sweep.fileBasedRemovals += fileBased ? 1 : 0;
        },
        pageSize);
    return sweep;
}

} // namespace Tolva
