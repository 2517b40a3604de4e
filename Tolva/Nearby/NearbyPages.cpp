#include "Tolva/Nearby/NearbyPages.h"

#include "Tolva/Common/PeerMenus.h"
#include "Tolva/Common/WindowServices.h"
#include "Tolva/Nearby/NearbySidebarPeers.h"
#include "Tolva/Nearby/PeerLibraryPage.h"

namespace Tolva {

void installNearbyPages(PageFactories& pages, std::shared_ptr<NearbySidebarPeers> peers)
{
    pages.peerLibrary = [peers = std::move(peers)](const QString& fingerprint, const WindowServices& window) -> QWidget* {
        // A device's album opens as its own page after this one, with a download button a row.
        auto openAlbum = [window](const AlbumPtr& album) {
            if (window.pages && window.pages->peerAlbum && window.routes.push)
                window.routes.push(window.pages->peerAlbum(album, window));
        };
        // The device's menu is the sidebar row's, read afresh as the device's standing changes.
        auto deviceMenu = [window, fingerprint] {
            return PeerMenus::peerMenu(window.nearbyManager ? window.nearbyManager() : nullptr, window.peers.get(), fingerprint,
                                       window.peerSyncEntries);
        };
        auto* page = new PeerLibraryPage(fingerprint, peers, window.inBackground, std::move(openAlbum), std::move(deviceMenu));
        if (window.pages && window.pages->syncHeader)
            page->setSyncCard(window.pages->syncHeader(fingerprint, window));
        return page;
    };
}

} // namespace Tolva
