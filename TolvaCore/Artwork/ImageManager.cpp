/*
 * Answers artwork requests from memory where possible and otherwise through the read workers.
 * imageNow() looks at memory only and falls back on image(), which turns the request into a URL
 * and passes it to Pipeline::run(). There the path key leads through the index to a digest and the
 * digest to an image in memory or on disk; a miss goes on to the loader. A found image is
 * delivered first, then digested and stored. Placeholder covers and nearby devices' pictures take
 * their own short path and skip the pipeline's search.
 */
#include "TolvaCore/Artwork/ImageManager.h"

#include "TolvaCore/Artwork/ArtworkDatabase.h"
#include "TolvaCore/Artwork/ArtworkEvents.h"
#include "TolvaCore/Artwork/ArtworkImageCache.h"
#include "TolvaCore/Artwork/ArtworkKeys.h"
#include "TolvaCore/Artwork/ArtworkLoader.h"
#include "TolvaCore/Artwork/FakeArtworkGenerator.h"
#include "TolvaCore/Foundation/CoreLabels.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Dispatch/Dispatch.h"

namespace Tolva {

namespace {

void deliverLater(ArtworkCompletion completion, std::optional<QImage> image, QUrl baseUrl)
{
    // The posted task owns the completion, image and URL, since the worker task that produced them
    // may be gone when it runs.
    VeskKitCore::onMainQueue([completion = std::move(completion), image = std::move(image), baseUrl = std::move(baseUrl)] {
        completion(image, baseUrl);
    });
}

// While set, requests are answered with generated placeholder covers.
bool usesFakeArtwork()
{
    // The key is built once, but the value is asked for at each call, so flipping the switch
    // affects the next request.
    static const VeskKitCore::Defaults::Key key(QStringLiteral("usesFakeArtwork"));
    return VeskKitCore::Defaults::boolFor(key);
}

// All songs of an album share one placeholder.
QString placeholderText(const ArtworkRequest& request, const QUrl& base)
{
    // The text is also the key in the placeholder cache, so imageNow() and image() must both take
    // it from here to find the same picture. Without an album title, the URL gives each asset its
    // own.
    if (request.song) {
        if (const auto album = request.song->albumTitle())
            return *album;
    }
    return ArtworkKeys::absoluteString(base);
}

// Digesting and storing follow each delivered image, apart from the searches: CPU-bound work for the
// process's pool.
VeskKitCore::ConcurrentQueue& digestQueue()
{
    return VeskKitCore::cpuPool();
}

} // namespace

// Shared by the manager and the tasks that use it. Digest tasks run in the process's pool, which
// the manager doesn't own, so they need this to keep the database, cache and loader alive.
struct ImageManager::Pipeline {
    std::shared_ptr<ArtworkDatabase> database;
    std::shared_ptr<ArtworkImageCache> cache;
    ArtworkLoader loader;

    // The whole of one request off the GUI thread: the mapping (index), memory, disk, then the search.
    void run(const QUrl& requestUrl, bool reload, const std::shared_ptr<ArtworkOperation>& operation,
             const std::shared_ptr<Pipeline>& self, ArtworkCompletion completion, const QUrl& baseUrl) const
    {
        const QString pathKey = ArtworkKeys::artworkPathKey(requestUrl);
        // A reload skips the mapping and both caches, so the search runs even where an absence is
        // recorded.
        if (!reload) {
            if (const auto digest = database->digest(pathKey)) {
                if (*digest == ArtworkKeys::noArtworkMarker) {
                    // A cancelled request gets no completion at all, rather than an empty one. A
                    // cancel that comes after the posting no longer holds it back.
                    if (!operation->isCancelled())
                        deliverLater(std::move(completion), std::nullopt, baseUrl);
                    return;
                }
                auto image = cache->memoryImage(*digest);
                if (!image)
                    image = cache->diskImage(*digest);
                // A digest whose image is in neither cache falls through to the search, as if
                // nothing had been mapped.
                if (image) {
                    if (!operation->isCancelled())
                        deliverLater(std::move(completion), image, baseUrl);
                    return;
                }
            }
        }
        ArtworkLoader::Result result = loader.loadArtwork(requestUrl);
        // A request cancelled during the search drops the result here: nothing is digested, and no
        // absence is recorded that would stop the next request from searching.
        if (operation->isCancelled())
            return;
        const QString sizeSuffix = ArtworkKeys::sizeSuffix(requestUrl);
        if (result.image) {
            // Delivery comes before digesting, so the screen doesn't wait for the storing.
            deliverLater(std::move(completion), result.image, baseUrl);
            digestQueue().async([self, image = *result.image, bytes = std::move(result.sourceBytes), requestUrl,
                                       pathKey, sizeSuffix] {
                self->loader.digestAndStore(image, bytes, requestUrl, pathKey, sizeSuffix);
            });
            return;
        }
        // The marker makes later requests end without a search, so it is written only when the
        // loader's result asks for it. Otherwise the next request searches again.
        if (result.recordsNoArtwork)
            database->setDigest(ArtworkKeys::noArtworkMarker, pathKey);
        deliverLater(std::move(completion), std::nullopt, baseUrl);
    }
};

// The database and cache are copied from the parts, not moved, because the pipeline and the cache
// manager must share them: a purge has to clear what the reads consult. `events_` is declared
// before `cacheManager_`, so it exists when it is passed on.
ImageManager::ImageManager(Parts parts)
    : events_(std::make_shared<ArtworkEvents>()),
      fakeArtwork_(parts.fakeArtwork ? std::move(parts.fakeArtwork) : std::make_shared<FakeArtworkGenerator>()),
      pipeline_(std::make_shared<Pipeline>(Pipeline{parts.database, parts.cache,
                                                    ArtworkLoader(parts.database, parts.cache, parts.songs, parts.screenScale)})),
      cacheManager_(std::make_shared<ImageCacheManager>(parts.database, parts.cache, parts.songs, events_)),
      readQueue_(std::make_unique<VeskKitCore::ConcurrentQueue>(
          CoreLabels::queueLabel(QStringLiteral(".artwork.reads")), 2))
{
}

ImageManager::~ImageManager() = default;

QUrl ImageManager::baseUrl(const ArtworkRequest& request)
{
    // When both are set, the song's URL wins over the request's own.
    return request.song ? request.song->assetUrl() : request.url;
}

// None for a song request with an empty URL, for an album or artist request without a song, and
// for a song that yields no such artwork URL.
std::optional<QUrl> ImageManager::requestUrl(const ArtworkRequest& request)
{
    const QUrl base = baseUrl(request);
    std::optional<QUrl> url;
    switch (request.kind) {
    case ArtworkRequest::Kind::song:
        if (!base.isEmpty())
            url = base;
        break;
    case ArtworkRequest::Kind::album:
    case ArtworkRequest::Kind::artist: {
        SongPtr song = request.song;
        if (!song)
            return std::nullopt; // the asset URL's song is looked up off the GUI thread (see image())
        url = request.kind == ArtworkRequest::Kind::artist ? ArtworkKeys::artistArtworkUrl(*song)
                                                             : ArtworkKeys::albumArtworkUrl(*song);
        break;
    }
    }
    if (url && request.size)
        url = ArtworkKeys::withSize(*url, *request.size);
    return url;
}

ArtworkAnswer ImageManager::imageNow(const ArtworkRequest& request, ArtworkCompletion later)
{
    // A placeholder that isn't cached yet falls to the last line, where image() has it drawn on a
    // worker.
    if (!request.fromNearbyDevice && usesFakeArtwork()) {
        if (auto image = fakeArtwork_->cache().value(placeholderText(request, baseUrl(request))))
            return {std::move(image), true, nullptr};
    } else if (!request.fromNearbyDevice && !request.reload) {
        if (const auto url = requestUrl(request)) {
            const QString pathKey = ArtworkKeys::artworkPathKey(*url);
            // The answer has two layers, and both must be filled for a digest to be there. If
            // either is empty, the request goes to the workers.
            if (const auto known = pipeline_->database->cachedDigest(pathKey); known && *known) {
                // True with no image means "known to have none", so the caller can tell it from a
                // request still under way.
                if (**known == ArtworkKeys::noArtworkMarker)
                    return {std::nullopt, true, nullptr};
                // An image that is only on disk counts as a miss here, since reading it would
                // block the GUI thread.
                if (auto image = pipeline_->cache->memoryImage(**known))
                    return {std::move(image), true, nullptr};
            }
        }
    } else if (request.fromNearbyDevice) {
        const QString key = ArtworkKeys::remotePrefix + ArtworkKeys::absoluteString(baseUrl(request));
        if (auto image = pipeline_->cache->memoryImage(key))
            return {std::move(image), true, nullptr};
    }
    // `later` is used only on this path; the answers above return without calling it.
    return {std::nullopt, false, image(request, std::move(later))};
}

std::shared_ptr<ArtworkOperation> ImageManager::image(const ArtworkRequest& request, ArtworkCompletion completion)
{
    const QUrl base = baseUrl(request);
    // The completion still comes, with about:blank in place of the URL that the request lacks.
    if (base.isEmpty()) {
        deliverLater(std::move(completion), std::nullopt, QUrl(QStringLiteral("about:blank")));
        return nullptr;
    }
    // Tested before the placeholder switch, so songs of nearby devices keep their own pictures
    // while it is on.
    if (request.fromNearbyDevice) {
        // Artwork of a nearby device's songs arrives from that device into the memory cache; without a
        // transport to ask, what is cached is the answer.
        const QString key = ArtworkKeys::remotePrefix + ArtworkKeys::absoluteString(base);
        deliverLater(std::move(completion), pipeline_->cache->memoryImage(key), base);
        return nullptr;
    }
    if (usesFakeArtwork()) {
        readQueue_->async([generator = fakeArtwork_, text = placeholderText(request, base), base,
                           completion = std::move(completion)]() mutable {
            // Looked up again because another task may have drawn the same album's cover since
            // imageNow() missed it.
            auto image = generator->cache().value(text);
            if (!image) {
                image = FakeArtworkGenerator::generateArtwork(text, FakeArtworkGenerator::size);
                if (image)
                    generator->cache().insert(text, *image, FakeArtworkGenerator::entryCost);
            }
            deliverLater(std::move(completion), std::move(image), base);
        });
        return nullptr;
    }
    auto operation = std::make_shared<ArtworkOperation>();
    readQueue_->async([pipeline = pipeline_, request, base, operation, completion = std::move(completion)]() mutable {
        std::optional<QUrl> url = requestUrl(request);
        if (!url && !request.song && request.kind != ArtworkRequest::Kind::song) {
            // Album or artist of a bare asset URL: find the library's song here, off the GUI thread.
            ArtworkRequest withSong = request;
            withSong.song = pipeline->loader.songForAssetUrl(base);
            if (withSong.song)
                url = requestUrl(withSong);
        }
        // Reached when no song was found or the song gives no such URL. No absence is recorded, as
        // there is no key to record it under.
        if (!url) {
            if (!operation->isCancelled())
                deliverLater(std::move(completion), std::nullopt, base);
            return;
        }
        pipeline->run(*url, request.reload, operation, pipeline, std::move(completion), base);
    });
    return operation;
}

void ImageManager::storeNearbyArtwork(const QUrl& assetUrl, const QImage& image)
{
    // A null image is ignored, which leaves an earlier picture under the same key in place.
    if (!image.isNull())
        pipeline_->cache->storeInMemory(ArtworkKeys::remotePrefix + ArtworkKeys::absoluteString(assetUrl), image);
}

void ImageManager::trimDiskCache()
{
    readQueue_->async([cache = pipeline_->cache] { cache->disk().trim(); });
}

void ImageManager::waitUntilIdle()
{
    // The order follows the work: reads queue the digest tasks, so the pool can only be waited for
    // once the reads have ended. The database comes last because both stages work with it. The
    // pool is the process's own, so other work in it is waited for too.
    readQueue_->syncBarrier([] {});
    digestQueue().syncBarrier([] {});
    pipeline_->database->drain();
}

} // namespace Tolva
