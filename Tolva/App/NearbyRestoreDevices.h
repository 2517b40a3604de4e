#pragma once

#include "Tolva/Sync/RestoreFlowCoordinator.h"

#include <memory>

namespace Tolva {

class NearbyServices;

// The restore flow's device, reached through nearby sharing: questions and answers through the restore
// link, the run through the synchroniser. While sharing is off every request is refused at once.
// Main thread.
class NearbyRestoreDevices final : public RestoreFlowDevices {
public:
    explicit NearbyRestoreDevices(std::weak_ptr<NearbyServices> nearby) : nearby_(std::move(nearby)) { }

    Multipeer::Status status(const Multipeer::Peer& peer) override;
    QString pairingCode(const Multipeer::Peer& peer) override;
    void trust(const Multipeer::Peer& peer) override;
    void requestRestore(const Multipeer::Peer& peer, Granted done) override;
    void requestSnapshot(const Multipeer::Peer& peer, Snapshot done) override;
    void requestUserState(const Multipeer::Peer& peer, Sync::UserStateCategories categories, UserState done) override;
    Started restore(const Multipeer::Peer& peer, std::shared_ptr<const PortableLibrary> snapshot,
                    const Sync::RestoreOptions& options) override;

private:
    std::weak_ptr<NearbyServices> nearby_;
};

} // namespace Tolva
