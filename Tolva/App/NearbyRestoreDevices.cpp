/*
 * Carries the restore flow's questions and requests to the nearby services, which are held only
 * weakly. Each call locks them afresh, so they may go away between two calls; a call that finds
 * them gone gives a plain negative answer instead of failing. Status, pairing code and trust go
 * through the manager, the three requests through the restore link, and the restore itself through
 * the synchronizer.
 */
#include "Tolva/App/NearbyRestoreDevices.h"

#include "Tolva/Nearby/NearbyServices.h"

#include "TolvaCore/Nearby/Transport/MultipeerManager.h"
#include "TolvaCore/Sync/LibrarySynchronizer.h"
#include "TolvaCore/Sync/PeerRestoreLink.h"

namespace Tolva {

namespace {

// Null has two causes, services that are gone or services without a manager, and callers treat
// both alike.
std::shared_ptr<Multipeer::MultipeerManager> managerOf(const std::weak_ptr<NearbyServices>& nearby)
{
    const auto services = nearby.lock();
    return services ? services->manager() : nullptr;
}

std::shared_ptr<Sync::PeerRestoreLink> linkOf(const std::weak_ptr<NearbyServices>& nearby)
{
    const auto services = nearby.lock();
    return services ? services->restoreLink() : nullptr;
}

} // namespace

Multipeer::Status NearbyRestoreDevices::status(const Multipeer::Peer& peer)
{
    const auto manager = managerOf(nearby_);
    return manager ? manager->status(peer) : Multipeer::Status::none;
}

QString NearbyRestoreDevices::pairingCode(const Multipeer::Peer& peer)
{
    const auto manager = managerOf(nearby_);
    return manager ? manager->pairingCode(peer) : QString();
}

void NearbyRestoreDevices::trust(const Multipeer::Peer& peer)
{
    if (const auto manager = managerOf(nearby_))
        manager->trustConfirmed(peer);
}

// Without a link, done runs with false before this call returns, so a caller must be ready for its
// callback at once. The two requests below do the same with a null result.
void NearbyRestoreDevices::requestRestore(const Multipeer::Peer& peer, Granted done)
{
    const auto link = linkOf(nearby_);
    if (!link)
        return done(false);
    link->requestRestore(peer, std::move(done));
}

void NearbyRestoreDevices::requestSnapshot(const Multipeer::Peer& peer, Snapshot done)
{
    const auto link = linkOf(nearby_);
    if (!link)
        return done(nullptr);
    link->requestSnapshot(peer, std::move(done));
}

void NearbyRestoreDevices::requestUserState(const Multipeer::Peer& peer, Sync::UserStateCategories categories,
                                            UserState done)
{
    const auto link = linkOf(nearby_);
    if (!link)
        return done(nullptr, false);
    link->requestUserState(peer, categories, std::move(done));
}

// Reports only whether the restore could start, not how it ends. A missing synchronizer and an
// unpaired device both come back as refused, while busy stays distinct.
RestoreFlowDevices::Started NearbyRestoreDevices::restore(const Multipeer::Peer& peer,
                                                          std::shared_ptr<const PortableLibrary> snapshot,
                                                          const Sync::RestoreOptions& options)
{
    const auto services = nearby_.lock();
    // The locked services stay held until this method returns, so they outlive the call to run().
    const auto synchronizer = services ? services->synchronizer() : nullptr;
    if (!synchronizer)
        return Started::refused;
    Sync::SyncRequest request;
    request.kind = Sync::SyncRequest::Kind::restore;
    request.restore = options;
    switch (synchronizer->run(peer, request, std::move(snapshot))) {
    case Sync::LibrarySynchronizer::Start::started:
        return Started::started;
    case Sync::LibrarySynchronizer::Start::busy:
        return Started::busy;
    case Sync::LibrarySynchronizer::Start::notPaired:
        // Leaves the switch for the refused result at the end, which also covers a value that no
        // case names.
        break;
    }
    return Started::refused;
}

} // namespace Tolva
