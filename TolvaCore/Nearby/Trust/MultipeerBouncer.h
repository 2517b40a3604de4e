#pragma once

#include "TolvaCore/Nearby/NearbyEvents.h"
#include "TolvaCore/Nearby/Trust/BouncerPorts.h"
#include "TolvaCore/Nearby/Trust/Multipeer.h"

#include <QSet>

#include <memory>
#include <vector>

namespace Tolva::Multipeer {

class MultipeerAuthorizationManager;

// The local user's say over nearby devices: what a device is to this one, the user's changes to that,
// and the pairing handshake. Every pairing or trust is confirmed by the user after comparing the code
// both screens show; a device's own messages can end its pairing but never lift a block or grant
// anything. Main thread only: the dispatcher hands messages over to it. Tells peerStatusChanged
// and tells pairRequestResolved, also when this user cancels a pairing of their own before it was sent.
class MultipeerBouncer : public std::enable_shared_from_this<MultipeerBouncer> {
public:
    MultipeerBouncer(std::shared_ptr<MultipeerAuthorizationManager> authManager, QString localFingerprint,
                     std::weak_ptr<PeerMessenger> messenger, std::weak_ptr<BouncerPrompts> prompts,
                     std::shared_ptr<NearbyEvents> events = nullptr);

    // None given: its own.
    NearbyEvents& events() const { return *events_; }

    Status status(const Peer& peer);
    void trust(const Peer& peer);
    void markPaired(const Peer& peer);
    // The local user ends the pairing.
    void unpair(const Peer& peer);

    // Trust or pairing asked for by the local user (trust, pair) or by the device (pairRequested).
    void confirmShare(ShareType type, const Peer& peer);
    void askToRemoveStatus(Status status, const Peer& peer);

    // The device's control messages.
    void handlePairResponse(bool accepted, const Peer& peer);
    void handleUnpaired(const Peer& peer);
    void handleRequestDenied(const Peer& peer);

    const std::vector<Peer>& pairedPeers() const { return pairedPeers_; }
    const std::vector<Peer>& trustedPeers() const { return trustedPeers_; }
    const std::vector<Peer>& blockedPeers() const { return blockedPeers_; }
    bool awaitsPairResponse(const Peer& peer) const { return sentPairRequests_.contains(peer.fingerprint); }

private:
    AlertDefinition shareAlert(ShareType type, const Peer& peer);
    void runPairAction(ShareType type, const Peer& peer);
    void send(MessageKind kind, const Peer& peer) { outlets_.send(kind, peer); }
    void present(AlertDefinition alert) { outlets_.present(std::move(alert)); }
    void tellStatusChanged();
    void tellResolved(const Peer& peer, PairRequestOutcome outcome);
    // An action that runs only while the bouncer lives.
    std::function<void()> action(std::function<void(MultipeerBouncer&)> work);

    std::shared_ptr<MultipeerAuthorizationManager> authManager_;
    const QString localFingerprint_;
    TrustOutlets outlets_;
    std::shared_ptr<NearbyEvents> events_;
    std::vector<Peer> blockedPeers_;
    std::vector<Peer> trustedPeers_;
    std::vector<Peer> pairedPeers_;
    QSet<QString> sentPairRequests_; // fingerprints
};

} // namespace Tolva::Multipeer
