#include "Tolva/Nearby/NearbyPages.h"

#include "Tolva/Nearby/NearbySidebarPeers.h"
#include "Tolva/Nearby/PeerLibraryPage.h"
#include "Tolva/Window/WindowServices.h"

namespace Tolva {

void installNearbyPages(PageFactories& pages, std::shared_ptr<NearbySidebarPeers> peers)
{
    pages.peerLibrary = [peers = std::move(peers)](const QString& fingerprint, const WindowServices& window) -> QWidget* {
        return new PeerLibraryPage(fingerprint, peers, window.inBackground);
    };
}

} // namespace Tolva
