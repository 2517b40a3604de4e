#pragma once

#include <memory>

namespace Tolva {

class HybridPlayer;
class ImageManager;
struct PageFactories;
struct PlayerHubServices;
struct WindowServices;

// The player's pages of the main window: its player bar and its full-screen player.
void installPlayerPages(PageFactories& pages);

// What a player hub of the window calls: the window's player, library and routes.
PlayerHubServices playerHubServices(const WindowServices& services);
// What a hub needs without a window's services: the player and the image manager's artwork and events.
PlayerHubServices playerHubServices(std::weak_ptr<HybridPlayer> player, std::weak_ptr<ImageManager> images);

} // namespace Tolva
