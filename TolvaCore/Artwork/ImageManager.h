#pragma once

#include "TolvaCore/Artwork/ArtworkRequest.h"
#include "TolvaCore/Artwork/ImageCacheManager.h"

#include "VeskKitCore/Dispatch/ConcurrentQueue.h"

#include <memory>

namespace Tolva {

class ArtworkDatabase;
class ArtworkEvents;
class ArtworkImageCache;
class ArtworkLoader;
class ArtworkSongLookup;
class FakeArtworkGenerator;

// The one place screens ask for artwork. Threads: `imageNow` is for the GUI thread and never waits (it
// reads only the index's mapping cache and the memory cache); every search, index lookup, disk read and
// decode runs on the read workers (two at a time), digesting on a background thread; completions come
// on the GUI thread. Worker tasks hold the pipeline's parts, never the manager.
class ImageManager {
public:
    struct Parts {
        std::shared_ptr<ArtworkDatabase> database;
        std::shared_ptr<ArtworkImageCache> cache;
        std::shared_ptr<ArtworkSongLookup> songs;
        double screenScale = 1.0;
        // The placeholder pictures shown while fake artwork is switched on; none: one of its own.
        std::shared_ptr<FakeArtworkGenerator> fakeArtwork;
    };

    explicit ImageManager(Parts parts);
    ~ImageManager();
    ImageManager(const ImageManager&) = delete;
    ImageManager& operator=(const ImageManager&) = delete;

    // GUI thread: a memory hit or a known absence answers at once; otherwise the request is started and
    // `later` is called on the GUI thread when it ends.
    ArtworkAnswer imageNow(const ArtworkRequest& request, ArtworkCompletion later);
    // Any thread; the completion runs on the GUI thread (never inline). None when nothing was started.
    std::shared_ptr<ArtworkOperation> image(const ArtworkRequest& request, ArtworkCompletion completion);

    // The request URL handed to the loader: the song's, album's or artist's artwork URL with the size.
    static std::optional<QUrl> requestUrl(const ArtworkRequest& request);
    static QUrl baseUrl(const ArtworkRequest& request);

    const std::shared_ptr<ImageCacheManager>& cacheManager() const { return cacheManager_; }
    // Main thread: what the pipeline tells the screens; lives as long as the manager.
    ArtworkEvents& events() const { return *events_; }
    // Artwork a nearby device sent for one of its songs: kept in memory only, under "remoteArtFor:" and
    // the song's URL, where requests for that device's songs find it.
    void storeNearbyArtwork(const QUrl& assetUrl, const QImage& image);
    // Applies the disk cache's age and size bounds (on a read worker).
    void trimDiskCache();
    // Blocks until queued searches have ended (tests and benchmarks).
    void waitUntilIdle();

private:
    struct Pipeline;
    std::shared_ptr<ArtworkEvents> events_;
    std::shared_ptr<FakeArtworkGenerator> fakeArtwork_;
    std::shared_ptr<Pipeline> pipeline_;
    std::shared_ptr<ImageCacheManager> cacheManager_;
    std::unique_ptr<VeskKitCore::ConcurrentQueue> readQueue_; // destroyed first
};

} // namespace Tolva
