#pragma once

#include "TolvaKernel/LibraryDatabase/MaintenanceQueries.h"

#include <QSet>
#include <QUrl>

#include <cstddef>

namespace Tolva {

// Which songs a folder pass that listed `kept` leaves without a file: every row's location is read a
// page at a time, so only the locations of the songs that go are held, never the songs themselves.
// A row whose location cannot be told (an unsafe stored name) is never counted as gone.
struct KeptSongSweep {
    QSet<QUrl> removed;        // locations of the rows not kept
    int songCount = 0;         // rows read
    int fileBasedCount = 0;    // of them, not items of the system library
    int fileBasedRemovals = 0; // of the removed, not items of the system library

    static KeptSongSweep run(const MaintenanceQueries& queries, const QSet<QUrl>& kept, std::size_t pageSize = 2000);
};

} // namespace Tolva
