#pragma once

#include <memory>

namespace Tolva {

class NearbySidebarPeers;
struct PageFactories;

// A nearby device's row opens its library, asked of the device through the running manager.
void installNearbyPages(PageFactories& pages, std::shared_ptr<NearbySidebarPeers> peers);

} // namespace Tolva
