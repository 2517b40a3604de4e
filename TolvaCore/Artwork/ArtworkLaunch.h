#pragma once

#include <memory>

namespace Tolva {

class ArtworkDatabase;
class FakeArtworkGenerator;
class ImageManager;
class IntentArtworkProviding;
class LibraryHolder;
struct LibraryNeighbourFactories;

// The artwork pipeline's part of the launch, on the GUI thread, without waiting on the disk.
namespace ArtworkLaunch {

// What the launch keeps of the pipeline, in the order it is made.
struct Services {
    std::shared_ptr<ArtworkDatabase> database;
    std::shared_ptr<FakeArtworkGenerator> fakeArtwork;
    std::shared_ptr<ImageManager> images;
    // The intents' media items' artwork, for the launch to hand to their handler.
    std::shared_ptr<IntentArtworkProviding> intentArtwork;
};

// Before the library is produced: opens the artwork index (on its queue), makes the image cache and the
// image manager, and makes the image cache manager the artwork neighbour in the library's `neighbours`.
// The manager finds the songs behind a request in `library` once it is filled.
Services produce(const std::shared_ptr<const LibraryHolder>& library, LibraryNeighbourFactories& neighbours);
// After the library: prewarms the mapping cache and, ten seconds later, trims the index (50,000
// mappings, 50,000 file digests, 10,000 entity sources) and the disk cache, while they live.
void scheduleMaintenance(const std::shared_ptr<ArtworkDatabase>& database, const std::shared_ptr<ImageManager>& images);

inline constexpr int maxMappings = 50000;
inline constexpr int maxDigests = 50000;
inline constexpr int maxEntityIndex = 10000;
inline constexpr double trimDelaySeconds = 10.0;

} // namespace ArtworkLaunch
} // namespace Tolva
