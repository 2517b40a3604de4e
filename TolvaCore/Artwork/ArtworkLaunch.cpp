/*
 * Wires the artwork services together at launch and plans their upkeep. produce() makes the
 * database and the fake artwork generator first, because the image manager is built from them, and
 * then derives the intent adapter and the library's artwork neighbour from that manager.
 * scheduleMaintenance() prewarms the mapping cache right away and puts off the trimming. Both must
 * be called on the main thread.
 */
#include "TolvaCore/Artwork/ArtworkLaunch.h"

#include "TolvaCore/Artwork/ArtworkDatabase.h"
#include "TolvaCore/Artwork/ArtworkImageCache.h"
#include "TolvaCore/Artwork/ArtworkSongLookup.h"
#include "TolvaCore/Artwork/FakeArtworkGenerator.h"
#include "TolvaCore/Artwork/ImageManager.h"
#include "TolvaCore/Artwork/IntentArtworkProviding.h"
#include "TolvaCore/Library/Neighbours/LibraryNeighbours.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Graphics/ScreenScale.h"

namespace Tolva::ArtworkLaunch {

namespace {

// Intents describe songs, albums and artists with the encoded artwork the image manager answers.
class ManagerIntentArtwork final : public IntentArtworkProviding {
public:
    // Held weakly, so the adapter does not keep the image manager alive.
    explicit ManagerIntentArtwork(std::weak_ptr<ImageManager> images) : images_(std::move(images)) {}

    void artworkForIntent(const SongPtr& song, bool isArtist, bool isAlbum, Completion completion) override
    {
        const auto manager = images_.lock();
        if (!manager) {
            // The completion is called here too, so an intent gets an answer of no artwork when
            // the manager is gone.
            completion(std::nullopt);
            return;
        }
        ArtworkRequest request;
        request.song = song;
        // When both flags are set, the artist wins over the album; with neither, the song itself
        // is asked for.
        request.kind = isArtist ? ArtworkRequest::Kind::artist : isAlbum ? ArtworkRequest::Kind::album : ArtworkRequest::Kind::song;
        manager->image(request, [completion](const std::optional<QImage>& image, const QUrl&) {
            completion(image ? ArtworkImageCache::encodedData(*image) : std::nullopt);
        });
    }

private:
    std::weak_ptr<ImageManager> images_;
};

} // namespace

Services produce(const std::shared_ptr<const LibraryHolder>& library, LibraryNeighbourFactories& neighbours)
{
    TOLVA_ASSERT_MAIN_THREAD();
    Services services;
    services.database = std::make_shared<ArtworkDatabase>(ArtworkDatabase::defaultPath());
    services.fakeArtwork = std::make_shared<FakeArtworkGenerator>();
    services.images = std::make_shared<ImageManager>(ImageManager::Parts{
        services.database, std::make_shared<ArtworkImageCache>(ArtworkImageCache::defaultFolder()),
        std::make_shared<LibraryArtworkSongs>(library), VeskKitCore::mainScreenScale(), services.fakeArtwork});
    services.intentArtwork = std::make_shared<ManagerIntentArtwork>(services.images);
    // cacheManager() is called once, here, so the manager must exist by now; the factory then
    // hands out that same object on each call.
    neighbours.artwork = [caches = services.images->cacheManager()]() -> std::shared_ptr<ArtworkCaching> {
        return caches;
    };
    return services;
}

void scheduleMaintenance(const std::shared_ptr<ArtworkDatabase>& database, const std::shared_ptr<ImageManager>& images)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (database)
        database->prewarmMappingCache();
    // Weak pointers keep the waiting task from prolonging the life of either object; each is
    // checked on its own, so one can be trimmed when the other is gone. A null pointer passed in
    // simply fails to lock.
    VeskKitCore::delay(trimDelaySeconds, [database = std::weak_ptr<ArtworkDatabase>(database),
                                          images = std::weak_ptr<ImageManager>(images)] {
        if (const auto living = database.lock())
            living->trim(maxMappings, maxDigests, maxEntityIndex);
        if (const auto manager = images.lock())
            manager->trimDiskCache();
    });
}

} // namespace Tolva::ArtworkLaunch
