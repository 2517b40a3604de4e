#pragma once

#include "TolvaCore/References/SongRef.h"
#include "TolvaModel/Entities/EntityPointers.h"

#include <QString>

#include <memory>
#include <vector>

namespace Tolva {

class LibraryHolder;

// Where the play queue finds songs and makes its entries: the launch's library and its song references
// in the program, an in-memory stand-in in tests. Main thread, except song(ref), which the upkeep scan
// also calls from a background queue.
class QueueSongSource {
public:
    virtual ~QueueSongSource() = default;
    virtual SongRefPtr ref(const SongPtr& song) = 0;
    virtual SongPtr song(const SongRefPtr& ref) = 0;
    virtual SongPtr songForId(const QString& identifier) = 0;
    virtual SongList songsForIds(const std::vector<QString>& identifiers) = 0;
    virtual qint64 shuffleableSongCount() = 0;

    // The songs of the library `library` holds (none while it holds none), through its song references.
    static std::shared_ptr<QueueSongSource> library(std::shared_ptr<const LibraryHolder> library);
};

} // namespace Tolva
