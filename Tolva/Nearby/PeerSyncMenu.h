#pragma once

#include "VeskKitCore/Graphics/Menu.h"

#include <QIcon>
#include <QString>

#include <functional>
#include <memory>

namespace Tolva {

class AlertPresenting;
namespace Multipeer {
struct Peer;
}
namespace Sync {
class LibrarySynchronizer;
class SyncHandshake;
class SyncProfileStorage;
enum class SyncMode;
struct SyncProfile;
}

// A paired device's menu entries for keeping the two libraries in step: "Sync Now" while a profile is
// kept for the device and no run is under way, then the ways to keep them in step, the one chosen
// ticked: both ways, or one way from the device, adding only or mirroring it. A choice is stored and
// sent to the device. Mirroring is kept only once the user has seen how many songs of this library the
// device lacks now and agreed, as each sync moves those to the trash. What cannot be done, and what a
// sync now only asked of the device, reaches the window's notices. Main thread; holds the parts weakly.
namespace PeerSyncMenu {

struct Parts {
    std::weak_ptr<Sync::SyncHandshake> handshake;
    std::weak_ptr<Sync::SyncProfileStorage> profiles;
    std::weak_ptr<Sync::LibrarySynchronizer> synchronizer;
    std::function<QIcon(const QString& symbol)> icon; // none: items without images
    // Where a mirror is confirmed; none: a mirror is never kept.
    std::weak_ptr<AlertPresenting> alerts{};
};

// None while the sync parts are not running.
VeskKitCore::Menu::Children entries(const Multipeer::Peer& peer, const Parts& parts);

// What the entries do.
void syncNow(const Multipeer::Peer& peer, const Parts& parts);
void choose(const Multipeer::Peer& peer, Sync::SyncMode mode, const Parts& parts);
// Stores the profile and sends it to the device; a mirror of the device is kept only once the user agreed
// to what it trashes here. `done` learns whether it was kept (not called when the parts are gone).
void commit(const Multipeer::Peer& peer, const Sync::SyncProfile& profile, const Parts& parts,
            std::function<void(bool kept)> done = {});

} // namespace PeerSyncMenu
} // namespace Tolva
