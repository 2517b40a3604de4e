#pragma once

#include "TolvaKernel/Sync/SyncRecordTypes.h"

#include "VeskKitCore/Graphics/Menu.h"

#include <QIcon>

#include <functional>
#include <memory>

namespace Tolva {

namespace Multipeer {
struct Peer;
}
namespace Sync {
class SubscribeSessions;
}

// A device's menu entries for subscribing to its library: "Subscribe…" while this computer has no
// subscription to it (for a device that takes part in syncs), else "Sync Now" of the subscription
// (disabled while its run goes on) and "Subscription…", which opens its detail. None while
// subscriptions are not running. Main thread; holds the sessions weakly.
namespace SubscriptionMenu {

struct Parts {
    std::weak_ptr<Sync::SubscribeSessions> sessions;
    std::function<void(const SyncRelationshipRecord&)> openDetail;
    std::function<QIcon(const QString& symbol)> icon; // none: items without images
};

VeskKitCore::Menu::Children entries(const Multipeer::Peer& peer, const Parts& parts);

} // namespace SubscriptionMenu
} // namespace Tolva
