#pragma once

#include "TolvaCore/Nearby/Messages/TextMessage.h"
#include "TolvaCore/Nearby/Trust/Multipeer.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QUrl>

#include <memory>

namespace Tolva::Multipeer {

class MultipeerAuthorizationManager;
class MultipeerBouncer;
class PeerMessenger;

// Where received messages go beyond the trust parts: the worker answering requests and reading frames,
// the file worker, the consent prompts. Main thread.
class ReceiveTargets {
public:
    virtual ~ReceiveTargets() = default;
    // A frame: library ("TOLV" or anything unknown), manifest, restore snapshot or user state.
    virtual void frame(const Peer& peer, MessageClass kind, const QByteArray& bytes) = 0;
    // The image announced for an artwork URL; empty when the device had none or failed.
    virtual void image(const Peer& peer, const QUrl& url, const QByteArray& bytes) = 0;
    // A device allowed to read artwork asks for one.
    virtual void artworkRequested(const Peer& peer, const QUrl& url) = 0;
    // A device with the download right asks where to download from.
    virtual void downloadURLRequested(const Peer& peer) = 0;
    // A device ended its browsing of this library; its browsing session is already ended.
    virtual void stoppedBrowsing(const Peer& peer) = 0;
    // Every other control message, to be settled by the part that owns its kind.
    virtual void message(const Peer& peer, const TextMessage& message) = 0;
};

// The argument of the requestDenied that answers a device whose certificate no longer matches the one
// pinned for its identifier, so its user is told why at once rather than left waiting.
inline const QString certificateChangedReason = QStringLiteral("certificateChanged");

// Tells apart what a device sent and hands it on, with the checks each kind needs: a device whose
// announced identifier belongs to another certificate is not heard: its requests are answered with a
// refusal naming the changed certificate, and the local user is told once; artwork needs the browse
// right and the download address the download right; pairing messages go to the bouncer, which lets a
// device end only its own pairing. Frames are told by their magic first; an image is expected only from
// the device that announced it. Main thread.
class ReceiveDispatch {
public:
    ReceiveDispatch(std::shared_ptr<MultipeerAuthorizationManager> auth, std::shared_ptr<MultipeerBouncer> bouncer,
                    std::weak_ptr<PeerMessenger> messenger, std::weak_ptr<ReceiveTargets> targets);

    void receive(const Peer& peer, const QByteArray& bytes);
    // The device is gone: an image it announced will not come, and is answered as empty.
    void forget(const Peer& peer);

private:
    void handle(const Peer& peer, const TextMessage& message);
    void reply(MessageKind kind, const std::optional<QString>& argument, const Peer& peer);
    void image(const Peer& peer, const QByteArray& bytes);
    void endBrowsing(const Peer& peer);
    void refuseChangedCertificate(const Peer& peer, const QByteArray& bytes);

    std::shared_ptr<MultipeerAuthorizationManager> auth_;
    std::shared_ptr<MultipeerBouncer> bouncer_;
    std::weak_ptr<PeerMessenger> messenger_;
    std::weak_ptr<ReceiveTargets> targets_;
    QHash<QString, QUrl> expectedImages_; // by fingerprint: the artwork each device said comes next
    QSet<QString> toldRefused_;           // fingerprints refused for a changed certificate the user was told of
};

} // namespace Tolva::Multipeer
