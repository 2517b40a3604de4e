/*
 * Bundles the library, the player, the likes and the image manager into the services the car
 * screen uses, holding each of them weakly.
 */
#include "Tolva/Car/CarScreenServices.h"

#include "Tolva/Car/CarPlayerPlayback.h"

#include "TolvaCore/Artwork/ImageManager.h"

namespace Tolva::Car {

CarServices carServicesFor(std::weak_ptr<Library> library, std::weak_ptr<HybridPlayer> player,
                           std::weak_ptr<LibraryActions> likes, std::weak_ptr<ImageManager> images)
{
    CarServices services;
    services.library = std::move(library);
    services.playback = std::make_shared<CarPlayerPlayback>(std::move(player), std::move(likes));
    // The manager is locked anew for each request. Once it is gone the result is null and the
    // completion is not called, so callers must accept a null operation.
    services.artwork = [images = std::move(images)](const ArtworkRequest& request,
                                                    ArtworkCompletion completion) -> std::shared_ptr<ArtworkOperation> {
        const auto manager = images.lock();
        return manager ? manager->image(request, std::move(completion)) : nullptr;
    };
    return services;
}

} // namespace Tolva::Car
