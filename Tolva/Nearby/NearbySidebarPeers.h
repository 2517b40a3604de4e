#pragma once

#include "Tolva/Common/SidebarPeers.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace Tolva {

namespace Multipeer {
class MultipeerManager;
class NearbyEvents;
}

// The sidebar's nearby devices, read from the running manager each time they are asked for: the
// manager appears only once this device's identity is read, and changes to its list or to a device's
// standing are told by the nearby events, which the sidebar follows. A pairing the
// other device declined, told by the nearby events, reaches the window's notices. GUI thread.
class NearbySidebarPeers final : public SidebarPeerSource {
public:
    // The manager while nearby sharing runs, else none.
    using ManagerSource = std::function<std::shared_ptr<Multipeer::MultipeerManager>()>;

    // `events` outlives these peers; none: no pairing is told.
    explicit NearbySidebarPeers(ManagerSource manager, Multipeer::NearbyEvents* events = nullptr);

    std::vector<Multipeer::Peer> listedPeers() const override;
    void sendFiles(const QList<QUrl>& files, const QString& fingerprint) override;

    std::shared_ptr<Multipeer::MultipeerManager> manager() const;
    // The listed device of this fingerprint: a name says nothing of who a device is.
    std::optional<Multipeer::Peer> listedPeer(const QString& fingerprint) const;
    // What the nearby layer tells; none when not given.
    Multipeer::NearbyEvents* events() const { return events_; }

private:
    ManagerSource manager_;
    Multipeer::NearbyEvents* events_;
    QObject pairings_; // the context of the pairing answers' connection
};

} // namespace Tolva
