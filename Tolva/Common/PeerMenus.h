#pragma once

#include "VeskKitCore/Graphics/Menu.h"

#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace Tolva {

class SidebarPeerSource;
struct WindowServices;
namespace Multipeer {
class MultipeerManager;
struct Peer;
}

// A nearby device's menu, wherever a device is listed: the sidebar's and the compact More screen's rows,
// and the device's library page. GUI thread.
namespace PeerMenus {

// A device's entries for library synchronisation, as far as its standing allows them (syncs need a
// paired device; a subscription may begin by trusting one). Asked for every device not blocked.
using PeerSyncEntries = std::function<VeskKitCore::Menu::Children(const Multipeer::Peer&)>;

// A listed device's menu from the running nearby layer: what changes its standing followed by the sync
// entries, or for a paired device the sync entries alone (none given: no menu). None without a manager or for a device no longer listed.
// `setUpSync` given: every device not blocked also offers to set up (or, once kept in step, edit) syncing.
// `openTransfers` given: every listed device also offers the list of files under way.
std::shared_ptr<VeskKitCore::Menu> peerMenu(const std::shared_ptr<Multipeer::MultipeerManager>& manager,
                                            const SidebarPeerSource* peers, const QString& fingerprint,
                                            const PeerSyncEntries& sync = {},
                                            const std::function<void(const Multipeer::Peer&)>& setUpSync = {},
                                            const std::function<void()>& openTransfers = {});

// A device's menu wherever the window lists it (the sidebar, the compact More screen): the menu above
// with the window's sync setup sheet and transfers list, each opened as a sheet of `window`.
std::shared_ptr<VeskKitCore::Menu> windowPeerMenu(const WindowServices& services, const SidebarPeerSource* peers,
                                                  QWidget* window, const QString& fingerprint);

} // namespace PeerMenus
} // namespace Tolva
