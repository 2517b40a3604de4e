#pragma once

#include "TolvaCore/Nearby/Trust/Multipeer.h"

#include "VeskKitCore/Graphics/Menu.h"

#include <QIcon>

#include <functional>
#include <memory>

namespace Tolva::Multipeer {

// What a device's context menu can do; each action gets what it acts on. Main thread.
struct PeerMenuActions {
    Status status = Status::none;
    bool subscribed = false;                        // this device pulls from the other already
    std::function<void(const Peer&)> subscribe;     // none: subscribing is not offered here
    std::function<void()> syncNow;                  // for a device subscribed to
    std::function<void(const Peer&)> trust;         // asks with the code, then trusts
    std::function<void(const Peer&)> pair;          // asks both users with the code; none: not offered
    std::function<void(Status, const Peer&)> removeStatus; // asks, then ends the status
    std::function<QIcon(const QString& symbol)> icon;      // none: items without images
};

// The menu offered for a device in the device lists: sync now (subscribed) or subscribe (a device taking
// part in subscriptions), then stop trusting (trusted) or pair (when offered) and trust (no status); a
// blocked device offers only unblock; a paired device none at all.
std::shared_ptr<VeskKitCore::Menu> peerMenu(const Peer& peer, const PeerMenuActions& actions);

// The symbol of a device's type: the first row whose text the type contains, a dashed question mark
// for anything else.
QString deviceSymbolName(const QString& deviceType);

// What this device announces as its type: "Laptop" for a portable chassis, else "Desktop".
QString localDeviceType(const QString& dmiChassisType);
QString localDeviceType();

} // namespace Tolva::Multipeer
