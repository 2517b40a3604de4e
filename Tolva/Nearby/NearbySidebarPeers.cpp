/*
 * Reaches nearby devices through the manager source, asking it anew on each call, so neither a
 * peer nor a manager is kept between calls. A fingerprint is looked up among the peers that
 * `SidebarPeers::listed` lets through, and sending files uses the same lookup, so a device outside
 * that list is sent nothing. Apart from this, the constructor turns a declined pairing into a
 * notice.
 */
#include "Tolva/Nearby/NearbySidebarPeers.h"

#include "TolvaCore/Foundation/Notices.h"
#include "TolvaCore/Nearby/Transport/MultipeerManager.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <algorithm>

namespace Tolva {

NearbySidebarPeers::NearbySidebarPeers(ManagerSource manager, Multipeer::NearbyEvents* events) : manager_(std::move(manager)), events_(events)
{
    if (!events)
        return;
    // Without this the user who asked to pair would wait on nothing: the other user's answer shows nowhere else.
    QObject::connect(events, &Multipeer::NearbyEvents::pairRequestResolved, &pairings_,
                     [this](const QString& fingerprint, Multipeer::PairRequestOutcome outcome) {
                         TOLVA_ASSERT_MAIN_THREAD();
                         if (outcome != Multipeer::PairRequestOutcome::declined)
                             return;
                         // The device may have left the list before its answer came; the notice
                         // then shows the first eight characters of the fingerprint instead of a
                         // name.
                         const std::optional<Multipeer::Peer> peer = listedPeer(fingerprint);
                         const QString name = peer ? peer->displayName : fingerprint.left(8);
                         Notices::post({Notice::Kind::requestRefused, QStringLiteral("%1 declined to pair.").arg(name), name});
                     });
}

std::shared_ptr<Multipeer::MultipeerManager> NearbySidebarPeers::manager() const
{
    return manager_ ? manager_() : nullptr;
}

std::vector<Multipeer::Peer> NearbySidebarPeers::listedPeers() const
{
    TOLVA_ASSERT_MAIN_THREAD();
    const std::shared_ptr<Multipeer::MultipeerManager> running = manager();
    if (!running)
        return {};
    return SidebarPeers::listed(running->discoveredPeers());
}

std::optional<Multipeer::Peer> NearbySidebarPeers::listedPeer(const QString& fingerprint) const
{
    // An empty fingerprint finds nothing, even if a listed peer had an empty one too.
    if (fingerprint.isEmpty())
        return std::nullopt;
    const std::vector<Multipeer::Peer> peers = listedPeers();
    const auto peer = std::find_if(peers.begin(), peers.end(), [&fingerprint](const Multipeer::Peer& p) { return p.fingerprint == fingerprint; });
    return peer == peers.end() ? std::nullopt : std::optional<Multipeer::Peer>(*peer);
}

void NearbySidebarPeers::sendFiles(const QList<QUrl>& files, const QString& fingerprint)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Holding the shared pointer keeps this manager alive until the offer is made, while
    // listedPeer asks the source again for itself.
    const std::shared_ptr<Multipeer::MultipeerManager> running = manager();
    if (!running || files.isEmpty())
        return;
    if (const std::optional<Multipeer::Peer> peer = listedPeer(fingerprint))
        running->offerFiles(files, *peer);
}

} // namespace Tolva
