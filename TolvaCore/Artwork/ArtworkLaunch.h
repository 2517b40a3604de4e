#pragma once

#include <memory>

namespace Tolva {

class LibraryHolder;

// The artwork pipeline's part of the launch, on the GUI thread, without waiting on the disk.
namespace ArtworkLaunch {

// Before the library is produced: opens the artwork index (on its queue), makes the image cache and
// the image manager shared, and installs the image cache manager as the library's artwork neighbour.
// The manager finds the songs behind a request in `library` once it is filled.
void produceSharedObjects(const std::shared_ptr<const LibraryHolder>& library);
// After the library: prewarms the mapping cache and, ten seconds later, trims the index (50,000
// mappings, 50,000 file digests, 10,000 entity sources) and the disk cache.
void scheduleMaintenance();

inline constexpr int maxMappings = 50000;
inline constexpr int maxDigests = 50000;
inline constexpr int maxEntityIndex = 10000;
inline constexpr double trimDelaySeconds = 10.0;

} // namespace ArtworkLaunch
} // namespace Tolva
