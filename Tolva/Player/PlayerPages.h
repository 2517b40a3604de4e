#pragma once

namespace Tolva {

struct PageFactories;
struct PlayerHubServices;
struct WindowServices;

// The player's pages of the main window: its player bar and its full-screen player.
void installPlayerPages(PageFactories& pages);

// What a player hub of the window calls: the window's player, library and routes.
PlayerHubServices playerHubServices(const WindowServices& services);

} // namespace Tolva
