#include "TolvaCore/Artwork/ArtworkLaunch.h"

#include "TolvaCore/Artwork/ArtworkDatabase.h"
#include "TolvaCore/Artwork/ArtworkImageCache.h"
#include "TolvaCore/Artwork/ArtworkSongLookup.h"
#include "TolvaCore/Artwork/ImageManager.h"
#include "TolvaCore/Library/Neighbours/LibraryNeighbours.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Graphics/ScreenScale.h"

namespace Tolva::ArtworkLaunch {

void produceSharedObjects()
{
    auto database = std::make_shared<ArtworkDatabase>(ArtworkDatabase::defaultPath());
    ArtworkDatabase::setShared(database);
    auto manager = std::make_shared<ImageManager>(ImageManager::Parts{
        database, std::make_shared<ArtworkImageCache>(ArtworkImageCache::defaultFolder()),
        std::make_shared<LibraryArtworkSongs>(), VeskKitCore::mainScreenScale()});
    ImageManager::setShared(manager);
    LibraryNeighbourFactories::installed().artwork = [caches = manager->cacheManager()]() -> std::shared_ptr<ArtworkCaching> {
        return caches;
    };
}

void scheduleMaintenance()
{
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
