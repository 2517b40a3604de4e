#pragma once

#include "TolvaKernel/LibraryDatabase/SongRecord.h"

#include <vector>

namespace Tolva {

class LibraryDatabase;

namespace VisibleSongRows {

// Every song that is not hidden, whole, in table order; one read that throws LibraryDatabaseError.
std::vector<SongRecord> all(const LibraryDatabase& database);

} // namespace VisibleSongRows
} // namespace Tolva
