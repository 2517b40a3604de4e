#pragma once

// What tests and benchmarks do to the library's state where the program has no verb for it: the
// versioned caches made stale after rows were written straight into the database, an update pass
// pretended, the neighbours swapped, whether the library's own deferred work waits. The one reach of
// tests elsewhere into the library's context.
#include "TolvaCore/Library/Changes/LibraryDeferredWork.h"
#include "TolvaCore/Library/Context/LibraryContext.h"
#include "TolvaCore/Library/LibraryInternals.h"

#include <utility>

namespace LibraryTesting {

// The next read of every versioned cache rebuilds (or patches what the change names).
inline void bumpEntityVersion(Tolva::Library& library, Tolva::LibraryEntityCache::Change change = {})
{
    Tolva::libraryContext(library).entityCache().bumpVersion(std::move(change));
}

inline void setUpdating(Tolva::Library& library, bool updating)
{
    Tolva::libraryContext(library).flags.isUpdating.store(updating);
}

inline void setNeighbours(Tolva::Library& library, Tolva::LibraryNeighbours neighbours)
{
    Tolva::libraryContext(library).setNeighbours(std::move(neighbours));
}

// Whether the work an opening left in the database for later (keys, counts, indexes) still waits.
inline bool databaseWorkWaits(Tolva::Library& library)
{
    const auto database = Tolva::libraryContext(library).database();
    return database && database->hasDeferredWork();
}

inline bool deferredWorkPending(Tolva::Library& library, Tolva::LibraryDeferredWork::Work work)
{
    return Tolva::libraryContext(library).deferred().isPending(work);
}

} // namespace LibraryTesting
