#pragma once

#include "TolvaCore/Nearby/Trust/BouncerPorts.h"
#include "TolvaCore/Nearby/Trust/DeviceAlert.h"
#include "TolvaCore/Nearby/Trust/Multipeer.h"

#include <QHash>

#include <functional>
#include <memory>

namespace Tolva::Multipeer {

class MultipeerAuthorizationManager;
class MultipeerBouncer;

// What a device may have without the user, and the questions put to the user otherwise: browsing this
// library, subscribing to it, restoring from it. Every question about a device with no status shows the
// code both screens show, so the user knows which device asks. Main thread only (asserted); answers given
// after the device went away still run.
class MultipeerConsent : public std::enable_shared_from_this<MultipeerConsent> {
public:
    MultipeerConsent(std::shared_ptr<MultipeerAuthorizationManager> auth, std::shared_ptr<MultipeerBouncer> bouncer,
                     QString localFingerprint, std::weak_ptr<PeerMessenger> messenger,
                     std::weak_ptr<BouncerPrompts> prompts);

    // A device asks to browse: granted by its rights, refused when blocked, else asked — share once (a
    // temporary session that may browse and see artwork), trust it, or decline. `share` sends the library.
    void confirmBrowse(const Peer& peer, std::function<void(const Peer&)> share);
    // A device's standing changed: a browse question still open about a device now allowed to browse
    // (just paired or trusted) is closed and its library sent.
    void statusChanged();
    // Paired and trusted devices are answered at once, blocked ones refused; allowing trusts the device.
    void handleSubscribeRequest(const Peer& peer);
    void askRestore(const Peer& peer);
    // A device asks for files: sent by its rights; a device browsing once is asked about (allowing grants
    // downloads for its session); others are refused with responseFailed.
    void confirmDownload(const Peer& peer, std::function<void()> sendFiles);
    // A device offers files: paired and trusted devices' offers are taken at once, blocked ones refused,
    // others asked about. `accept` answers whether this side can take them now (pushReady, else
    // requestDenied).
    void confirmOffer(const Peer& peer, std::function<bool()> accept);

private:
    // A question about the device, with its code; none when the device may not be heard at all.
    std::optional<AlertDefinition> question(DeviceRequest request, const Peer& peer);
    void shareOnce(const Peer& peer);
    void grantTrust(const Peer& peer);
    void send(MessageKind kind, const Peer& peer) { outlets_.send(kind, peer); }
    void answerOffer(const Peer& peer, const std::function<bool()>& accept);
    void present(AlertDefinition alert) { outlets_.present(std::move(alert)); }
    std::function<void()> action(std::function<void(MultipeerConsent&)> work);
    // Asks to allow or decline; allowing trusts the device, then `granted` is sent, else `declined`.
    void askTrustingRequest(const Peer& peer, DeviceRequest request, MessageKind granted, MessageKind declined);

    std::shared_ptr<MultipeerAuthorizationManager> auth_;
    std::shared_ptr<MultipeerBouncer> bouncer_;
    const QString localFingerprint_;
    TrustOutlets outlets_;
    struct PendingBrowse {
        Peer peer;
        std::function<void(const Peer&)> share;
    };
    QHash<QString, PendingBrowse> pendingBrowses_; // the browse questions open, by fingerprint
};

} // namespace Tolva::Multipeer
