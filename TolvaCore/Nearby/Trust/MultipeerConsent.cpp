/*
 * Serves a device's request at once, refuses it or puts it to the user, and sends the matching
 * answer. Browsing and downloads follow the authorisation manager's decision; subscribing,
 * restoring and offers follow admit and then the bouncer's status. An undecided request becomes an
 * alert whose buttons finish the work later, so they carry their own copies of the peer and
 * callbacks. Open browse questions are also kept by fingerprint, which lets statusChanged settle
 * them without a button; whichever path settles one removes its entry first.
 */
#include "TolvaCore/Nearby/Trust/MultipeerConsent.h"

#include "TolvaCore/Nearby/Trust/BrowsingSession.h"
#include "TolvaCore/Nearby/Trust/DeviceAlert.h"
#include "TolvaCore/Nearby/Trust/IdentifierList.h"
#include "TolvaCore/Nearby/Trust/MultipeerAuditLogger.h"
#include "TolvaCore/Nearby/Trust/MultipeerAuthorizationManager.h"
#include "TolvaCore/Nearby/Trust/MultipeerBouncer.h"
#include "TolvaCore/Nearby/Trust/PairingCode.h"
#include "TolvaCore/Nearby/Trust/SessionManager.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"

namespace Tolva::Multipeer {

using Kind = AuthorizationDecision::Kind;

MultipeerConsent::MultipeerConsent(std::shared_ptr<MultipeerAuthorizationManager> auth,
                                   std::shared_ptr<MultipeerBouncer> bouncer, QString localFingerprint,
                                   std::weak_ptr<PeerMessenger> messenger, std::weak_ptr<BouncerPrompts> prompts)
    : auth_(std::move(auth)),
      bouncer_(std::move(bouncer)),
      localFingerprint_(std::move(localFingerprint)),
      outlets_(std::move(messenger), std::move(prompts))
{
}

// No code means no question, since the user could not tell which device asks; callers then send
// their refusal.
std::optional<AlertDefinition> MultipeerConsent::question(DeviceRequest request, const Peer& peer)
{
    const QString code = pairingCode(localFingerprint_, peer.fingerprint);
    if (code.isEmpty())
        return std::nullopt;
    return deviceAlert(request, peer, code);
}

void MultipeerConsent::confirmBrowse(const Peer& peer, std::function<void(const Peer&)> share)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // This call writes an audit entry each time, so it is made once per request and its answer is
    // not asked for again.
    switch (auth_->authorizeBrowse(peer).kind) {
    case Kind::granted:
        return share(peer);
    case Kind::denied:
        return send(MessageKind::requestDenied, peer);
    case Kind::promptRequired:
        break;
    }
    std::optional<AlertDefinition> alert = question(DeviceRequest::browse, peer);
    if (!alert)
        return send(MessageKind::requestDenied, peer);
    // Runs after confirmBrowse has returned, hence the captures by value.
    alert->primaryActions = action([peer, share](MultipeerConsent& self) {
        self.pendingBrowses_.remove(peer.fingerprint);
        // The session is registered before the library goes out, so a further browse request from
        // the device is granted by it.
        self.shareOnce(peer);
        share(peer);
    });
    alert->otherButtons.push_back({QStringLiteral("Multipeer.Trust.Begin"), action([peer, share](MultipeerConsent& self) {
                                       // Must come before grantTrust, which makes the bouncer emit
                                       // peerStatusChanged. If that leads to statusChanged while
                                       // the entry is still there, the library is shared twice.
                                       self.pendingBrowses_.remove(peer.fingerprint);
                                       self.grantTrust(peer);
                                       share(peer);
                                   })});
    alert->cancelActions = action([peer](MultipeerConsent& self) {
        self.pendingBrowses_.remove(peer.fingerprint);
        self.send(MessageKind::requestDenied, peer);
    });
    // Stored before the alert is shown, so an answer given at once finds the entry to remove. A
    // second question from the same device replaces the first entry.
    pendingBrowses_.insert(peer.fingerprint, {peer, share});
    present(std::move(*alert));
}

void MultipeerConsent::statusChanged()
{
    TOLVA_ASSERT_MAIN_THREAD();
    // A copy, because the loop removes entries and share may change the table too.
    const QList<PendingBrowse> pending = pendingBrowses_.values();
    for (const PendingBrowse& browse : pending) {
        // Read from the lists, not asked of the authorisation, which would audit every pending question.
        const Status status = auth_->idList().status(browse.peer.fingerprint);
        // These are the two statuses byStatus grants. A question about a device that was blocked
        // or has no status stays open.
        if (status != Status::paired && status != Status::trusted)
            continue;
        // Taken out before the calls below, so neither can lead back to the same entry and share
        // it again.
        pendingBrowses_.remove(browse.peer.fingerprint);
        outlets_.dismissQuestion(QStringLiteral("Multipeer.Ask.Browse.Title"), browse.peer.fingerprint);
        browse.share(browse.peer);
    }
}

// The session gets browsing and artwork but not downloadFiles, so the device's first download
// request ends in promptRequired and reaches the user through confirmDownload.
void MultipeerConsent::shareOnce(const Peer& peer)
{
    auto session = std::make_shared<BrowsingSession>(peer, BrowsingSession::SessionTrustLevel::temporary);
    session->grant(BrowsingSession::Operation::browse);
    session->grant(BrowsingSession::Operation::viewArtwork);
    auth_->sessionManager().registerSession(session);
    auth_->auditLogger().logSessionCreated(*session);
}

// Goes through the bouncer, not straight to the authorisation manager, so that its vectors and
// listeners follow the change.
void MultipeerConsent::grantTrust(const Peer& peer)
{
    bouncer_->trust(peer); // trusted in the lists (a paired device stays paired), its browsing session ended
}

void MultipeerConsent::handleSubscribeRequest(const Peer& peer)
{
    askTrustingRequest(peer, DeviceRequest::subscribeToThis, MessageKind::subscribeGranted, MessageKind::subscribeDeclined);
}

void MultipeerConsent::askRestore(const Peer& peer)
{
    askTrustingRequest(peer, DeviceRequest::restoreFromThis, MessageKind::restoreGranted, MessageKind::restoreDeclined);
}

void MultipeerConsent::askTrustingRequest(const Peer& peer, DeviceRequest request, MessageKind granted, MessageKind declined)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // The bouncer's status looks at the fingerprint alone, so the identifier has to be checked
    // separately and first.
    if (!auth_->admit(peer))
        return send(declined, peer);
    switch (bouncer_->status(peer)) {
    case Status::paired:
    case Status::trusted:
        return send(granted, peer);
    case Status::blocked:
        return send(declined, peer);
    case Status::none:
        break;
    }
    std::optional<AlertDefinition> alert = question(request, peer);
    if (!alert)
        return send(declined, peer);
    // Allowing trusts the device for good, not for this request only: the button says so.
    alert->primaryActions = action([peer, granted](MultipeerConsent& self) {
        // Trust is in the lists before the answer leaves, so whatever the device asks for next
        // already finds it there.
        self.grantTrust(peer);
        self.send(granted, peer);
    });
    alert->cancelActions = action([peer, declined](MultipeerConsent& self) { self.send(declined, peer); });
    present(std::move(*alert));
}

void MultipeerConsent::confirmDownload(const Peer& peer, std::function<void()> sendFiles)
{
    TOLVA_ASSERT_MAIN_THREAD();
    switch (auth_->authorizeDownload(peer).kind) {
    case Kind::granted:
        return sendFiles();
    case Kind::denied:
        return send(MessageKind::responseFailed, peer);
    case Kind::promptRequired:
        break;
    }
    // The decision rested on a temporary session, but other threads may end it in between, so it
    // is looked up again and may be null.
    const std::shared_ptr<BrowsingSession> session = auth_->sessionManager().session(peer.fingerprint);
    std::optional<AlertDefinition> alert = question(DeviceRequest::download, peer);
    if (!session || !alert)
        return send(MessageKind::responseFailed, peer);
    alert->primaryActions = action([peer, sendFiles](MultipeerConsent& self) {
        // The session may have ended while the user read the question: then nothing is granted.
        const std::shared_ptr<BrowsingSession> current = self.auth_->sessionManager().session(peer.fingerprint);
        if (!current)
            return self.send(MessageKind::responseFailed, peer);
        // The right goes to the session found now, not the one seen when the question was put.
        // Later downloads in it are granted without asking.
        self.auth_->grantDownloadPermission(*current);
        sendFiles();
    });
    alert->cancelActions = action([peer](MultipeerConsent& self) { self.send(MessageKind::responseFailed, peer); });
    present(std::move(*alert));
}

void MultipeerConsent::confirmOffer(const Peer& peer, std::function<bool()> accept)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Same order as for subscribing: identifier first, then status, as an offer does not pass
    // through an authorize call.
    if (!auth_->admit(peer))
        return send(MessageKind::requestDenied, peer);
    switch (bouncer_->status(peer)) {
    case Status::paired:
    case Status::trusted:
        return answerOffer(peer, accept);
    case Status::blocked:
        return send(MessageKind::requestDenied, peer);
    case Status::none:
        break;
    }
    std::optional<AlertDefinition> alert = question(DeviceRequest::receiveFiles, peer);
    if (!alert)
        return send(MessageKind::requestDenied, peer);
    // accept is called when the user agrees, not when the question is built, so it reports whether
    // files can be taken at that moment.
    alert->primaryActions = action([peer, accept](MultipeerConsent& self) { self.answerOffer(peer, accept); });
    alert->cancelActions = action([peer](MultipeerConsent& self) { self.send(MessageKind::requestDenied, peer); });
    present(std::move(*alert));
}

void MultipeerConsent::answerOffer(const Peer& peer, const std::function<bool()>& accept)
{
    // Agreement alone is not enough: when accept returns false, the device gets requestDenied even
    // if it is paired or the user said yes.
    send(accept() ? MessageKind::pushReady : MessageKind::requestDenied, peer);
}

// Alerts hold a weak pointer, so an open question does not keep this object alive. Once it is gone
// a button does nothing, and no refusal is sent either.
std::function<void()> MultipeerConsent::action(std::function<void(MultipeerConsent&)> work)
{
    return [weak = weak_from_this(), work = std::move(work)] {
        if (const std::shared_ptr<MultipeerConsent> self = weak.lock())
            work(*self);
    };
}

} // namespace Tolva::Multipeer
