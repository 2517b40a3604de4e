#pragma once

#include "TolvaCore/Metadata/FileStamp.h"
#include "TolvaCore/Metadata/SongDataContainer.h"

#include <QString>

#include <memory>
#include <unordered_map>

namespace Tolva {

// One remembered read: the record and the stamp of the file it was read from. The record is shared
// between the table and its snapshots and never changed; lookups hand out copies.
struct MetadataCacheEntry {
    std::shared_ptr<const SongDataContainer> record;
    FileStamp stamp;
    // Seconds since 2001-01-01 UTC.
    double cachedAt = 0;
    double lastAccessedAt = 0;
};

// Keyed by the file's absolute path.
using MetadataCacheTable = std::unordered_map<QString, MetadataCacheEntry>;

} // namespace Tolva
