#pragma once

#include "Tolva/Car/CarServices.h"

#include <memory>

namespace Tolva {
class HybridPlayer;
class ImageManager;
class LibraryActions;
} // namespace Tolva

namespace Tolva::Car {

// The car screen's services over the program's library, player, likes and image manager.
CarServices carServicesFor(std::weak_ptr<Library> library, std::weak_ptr<HybridPlayer> player,
                           std::weak_ptr<LibraryActions> likes, std::weak_ptr<ImageManager> images);

} // namespace Tolva::Car
