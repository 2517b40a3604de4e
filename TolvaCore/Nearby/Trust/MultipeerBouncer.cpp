/*
 * Carries out the user's trust and pairing choices, runs the pairing handshake and tells listeners
 * of changes. confirmShare turns a request into an alert whose buttons lead to trust or
 * runPairAction. A pair request sent from here is remembered by fingerprint until an acceptance or
 * a denial takes it out, which is how handlePairResponse knows an answer was asked for. Decisions
 * read the trust lists through the authorisation manager; the three peer vectors are copies that
 * status fills as devices are looked up.
 */
#include "TolvaCore/Nearby/Trust/MultipeerBouncer.h"

#include "TolvaCore/Nearby/Trust/DeviceAlert.h"
#include "TolvaCore/Nearby/Trust/IdentifierList.h"
#include "TolvaCore/Nearby/Trust/MultipeerAuthorizationManager.h"
#include "TolvaCore/Nearby/Trust/PairingCode.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <algorithm>

namespace Tolva::Multipeer {
namespace {

// Equality is by fingerprint, and the first copy stays: a device seen later under a new display
// name does not replace it.
void addIfAbsent(std::vector<Peer>& peers, const Peer& peer)
{
    if (std::ranges::none_of(peers, [&](const Peer& p) { return p.fingerprint == peer.fingerprint; }))
        peers.push_back(peer);
}

void removeAll(std::vector<Peer>& peers, const Peer& peer)
{
    std::erase_if(peers, [&](const Peer& p) { return p.fingerprint == peer.fingerprint; });
}

} // namespace

// A null events is replaced so that events() and the emits can dereference the pointer without a
// test.
MultipeerBouncer::MultipeerBouncer(std::shared_ptr<MultipeerAuthorizationManager> authManager, QString localFingerprint,
                                   std::weak_ptr<PeerMessenger> messenger, std::weak_ptr<BouncerPrompts> prompts,
                                   std::shared_ptr<NearbyEvents> events)
    : authManager_(std::move(authManager)),
      localFingerprint_(std::move(localFingerprint)),
      outlets_(std::move(messenger), std::move(prompts)),
      events_(events ? std::move(events) : std::make_shared<NearbyEvents>())
{
}

// Not a plain read: it also adds the peer to the vector for its status. It takes nothing out of
// the other vectors, so callers that change a status must do that themselves.
Status MultipeerBouncer::status(const Peer& peer)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const Status status = authManager_->idList().status(peer.fingerprint);
    switch (status) {
    case Status::blocked:
        addIfAbsent(blockedPeers_, peer);
        break;
    case Status::paired:
        addIfAbsent(pairedPeers_, peer);
        break;
    case Status::trusted:
        addIfAbsent(trustedPeers_, peer);
        break;
    case Status::none:
        break;
    }
    return status;
}

void MultipeerBouncer::trust(const Peer& peer)
{
    TOLVA_ASSERT_MAIN_THREAD();
    authManager_->grantTrust(peer);
    // The status is read back because grantTrust may have refused the device or left it paired.
    // Listeners are told in either case.
    if (status(peer) == Status::trusted)
        addIfAbsent(trustedPeers_, peer);
    tellStatusChanged();
}

void MultipeerBouncer::markPaired(const Peer& peer)
{
    TOLVA_ASSERT_MAIN_THREAD();
    authManager_->markPaired(peer);
    // A refusal by the authorisation manager shows only here, as a status other than paired; then
    // the vectors stay as they are and no event goes out.
    if (status(peer) != Status::paired)
        return;
    removeAll(blockedPeers_, peer);
    removeAll(trustedPeers_, peer);
    tellStatusChanged();
}

void MultipeerBouncer::unpair(const Peer& peer)
{
    TOLVA_ASSERT_MAIN_THREAD();
    authManager_->unpair(peer);
    removeAll(pairedPeers_, peer);
    tellStatusChanged();
}

AlertDefinition MultipeerBouncer::shareAlert(ShareType type, const Peer& peer)
{
    AlertDefinition alert = deviceAlert(type == ShareType::trust ? DeviceRequest::trust : DeviceRequest::pair, peer,
                                        pairingCode(localFingerprint_, peer.fingerprint));
    // Default for declining. For a pair request of the user's own it is replaced below by one that
    // also reports cancelled.
    alert.cancelActions = action([peer](MultipeerBouncer& self) { self.send(MessageKind::requestDenied, peer); });
    if (type == ShareType::trust) {
        alert.primaryActions = action([peer](MultipeerBouncer& self) { self.trust(peer); });
    } else {
        alert.primaryActions = action([type, peer](MultipeerBouncer& self) { self.runPairAction(type, peer); });
        // Whoever waits on this user's own request learns that it will not go.
        if (type == ShareType::pair)
            alert.cancelActions = action([peer](MultipeerBouncer& self) {
                self.send(MessageKind::requestDenied, peer);
                self.tellResolved(peer, PairRequestOutcome::cancelled);
            });
    }
    return alert;
}

void MultipeerBouncer::confirmShare(ShareType type, const Peer& peer)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (type != ShareType::trust && type != ShareType::pair && type != ShareType::pairRequested)
        return; // browsing and downloads are asked by the consent prompts
    // An empty code would leave the user nothing to compare, so the request is denied without a
    // question.
    if (!authManager_->admit(peer) || pairingCode(localFingerprint_, peer.fingerprint).isEmpty())
        return send(MessageKind::requestDenied, peer);
    AlertDefinition alert = shareAlert(type, peer);
    switch (status(peer)) {
    case Status::paired:
        // A paired device needs no new question: pairRequested confirms the pairing again, and
        // pair sends the request again.
        return alert.primaryActions();
    case Status::trusted:
        // Repeating trust changes nothing for a trusted device, but pairing gives it more, sync
        // included, so that is still asked.
        if (type == ShareType::trust)
            return alert.primaryActions();
        return present(std::move(alert));
    case Status::blocked:
        return send(MessageKind::requestDenied, peer);
    case Status::none:
        return present(std::move(alert));
    }
}

void MultipeerBouncer::runPairAction(ShareType type, const Peer& peer)
{
    // The device asked first and the user has now agreed, so pairing happens at once. In the other
    // direction nothing is paired until the device answers.
    if (type == ShareType::pairRequested) {
        markPaired(peer);
        // Read back so that a device refused by admit is not told it is paired.
        if (status(peer) == Status::paired)
            send(MessageKind::pairConfirmed, peer);
        return;
    }
    // Recorded before sending, so that the answer finds it; handlePairResponse ignores an
    // acceptance from an unpaired device without this entry.
    sentPairRequests_.insert(peer.fingerprint);
    send(MessageKind::pairRequest, peer);
}

void MultipeerBouncer::handlePairResponse(bool accepted, const Peer& peer)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // A refusal is handled like the end of a pairing, which does nothing unless the device is
    // paired.
    if (!accepted)
        return handleUnpaired(peer);
    if (!authManager_->admit(peer))
        return;
    const Status current = status(peer);
    // Only an answer to our own request, or a paired device's reminder, pairs; a block is never lifted by it.
    if (current == Status::blocked || (!sentPairRequests_.contains(peer.fingerprint) && current != Status::paired))
        return;
    // The request is used up. If the user unpairs later, a second acceptance finds neither an
    // entry nor a pairing and is ignored.
    sentPairRequests_.remove(peer.fingerprint);
    markPaired(peer);
    authManager_->verifyBidirectionalPairing(peer);
    tellResolved(peer, PairRequestOutcome::accepted);
}

void MultipeerBouncer::handleUnpaired(const Peer& peer)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // The identifier check comes first, so a device with a mismatched certificate cannot end a
    // pairing.
    if (!authManager_->admit(peer) || status(peer) != Status::paired)
        return;
    // No message goes back, unlike when the user unpairs, so two devices do not keep answering
    // each other.
    unpair(peer);
}

void MultipeerBouncer::handleRequestDenied(const Peer& peer)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // remove tells whether a request was open; a denial that matches none is ignored.
    if (sentPairRequests_.remove(peer.fingerprint))
        tellResolved(peer, PairRequestOutcome::declined);
}

void MultipeerBouncer::askToRemoveStatus(Status status, const Peer& peer)
{
    TOLVA_ASSERT_MAIN_THREAD();
    AlertDefinition alert;
    switch (status) {
    case Status::paired:
        alert = deviceAlert(DeviceRequest::unpair, peer);
        alert.primaryActions = action([peer](MultipeerBouncer& self) {
            // Ended here before the device is told, so the local pairing is gone whether or not
            // the message arrives.
            self.unpair(peer);
            self.send(MessageKind::unpaired, peer);
        });
        break;
    case Status::trusted:
    case Status::blocked:
        alert = deviceAlert(status == Status::trusted ? DeviceRequest::removeTrust : DeviceRequest::unblock, peer);
        // The captured status picks both the list entry to remove and the matching vector, so one
        // action serves trusted and blocked.
        alert.primaryActions = action([status, peer](MultipeerBouncer& self) {
            self.authManager_->idList().remove(status, peer.fingerprint);
            removeAll(status == Status::trusted ? self.trustedPeers_ : self.blockedPeers_, peer);
        });
        break;
    case Status::none:
        return;
    }
    present(std::move(alert));
}

void MultipeerBouncer::tellStatusChanged()
{
    emit events_->peerStatusChanged();
}

void MultipeerBouncer::tellResolved(const Peer& peer, PairRequestOutcome outcome)
{
    emit events_->pairRequestResolved(peer.fingerprint, outcome);
}

// An alert can outlive the bouncer, so the action holds a weak pointer and locks it for the length
// of the work. The bouncer must be owned by a shared_ptr, or the pointer is empty and the buttons
// do nothing.
std::function<void()> MultipeerBouncer::action(std::function<void(MultipeerBouncer&)> work)
{
    return [weak = weak_from_this(), work = std::move(work)] {
        if (const std::shared_ptr<MultipeerBouncer> self = weak.lock())
            work(*self);
    };
}

} // namespace Tolva::Multipeer
