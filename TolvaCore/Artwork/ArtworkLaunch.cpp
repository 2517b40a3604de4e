#include "TolvaCore/Artwork/ArtworkLaunch.h"

#include "TolvaCore/Artwork/ArtworkDatabase.h"
#include "TolvaCore/Artwork/ArtworkImageCache.h"
#include "TolvaCore/Artwork/ArtworkSongLookup.h"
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
    void artworkForIntent(const SongPtr& song, bool isArtist, bool isAlbum, Completion completion) override
    {
        const auto manager = ImageManager::shared();
        if (!manager) {
            completion(std::nullopt);
            return;
        }
        ArtworkRequest request;
        request.song = song;
        request.kind = isArtist ? ArtworkRequest::Kind::artist : isAlbum ? ArtworkRequest::Kind::album : ArtworkRequest::Kind::song;
        manager->image(request, [completion](const std::optional<QImage>& image, const QUrl&) {
            completion(image ? ArtworkImageCache::encodedData(*image) : std::nullopt);
        });
    }
};

} // namespace

void produceSharedObjects(const std::shared_ptr<const LibraryHolder>& library)
{
    TOLVA_ASSERT_MAIN_THREAD();
    auto database = std::make_shared<ArtworkDatabase>(ArtworkDatabase::defaultPath());
    ArtworkDatabase::setShared(database);
    auto manager = std::make_shared<ImageManager>(ImageManager::Parts{
        database, std::make_shared<ArtworkImageCache>(ArtworkImageCache::defaultFolder()),
        std::make_shared<LibraryArtworkSongs>(library), VeskKitCore::mainScreenScale()});
    ImageManager::setShared(manager);
    static ManagerIntentArtwork intentArtwork; // kept for the process, as the installation requires
    IntentArtworkProviding::install(&intentArtwork);
    LibraryNeighbourFactories::installed().artwork = [caches = manager->cacheManager()]() -> std::shared_ptr<ArtworkCaching> {
        return caches;
    };
}

void scheduleMaintenance()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (const auto database = ArtworkDatabase::shared())
        database->prewarmMappingCache();
    VeskKitCore::delay(trimDelaySeconds, [] {
        if (const auto database = ArtworkDatabase::shared())
            database->trim(maxMappings, maxDigests, maxEntityIndex);
        if (const auto manager = ImageManager::shared())
            manager->trimDiskCache();
    });
}

} // namespace Tolva::ArtworkLaunch
