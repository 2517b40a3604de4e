#include "TolvaCore/Nearby/Transport/MultipeerManager.h"

#include "TolvaCore/Nearby/Transport/PeerName.h"
#include "TolvaCore/Nearby/Trust/MultipeerAuditLogger.h"
#include "TolvaCore/Nearby/Trust/MultipeerAuthorizationManager.h"
#include "TolvaCore/Nearby/Trust/MultipeerBouncer.h"
#include "TolvaCore/Nearby/Trust/MultipeerConsent.h"
#include "TolvaCore/Nearby/Trust/SessionManager.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

namespace Tolva::Multipeer {

std::shared_ptr<MultipeerManager> MultipeerManager::make(Parts parts)
{
    std::shared_ptr<MultipeerManager> manager(new MultipeerManager(parts));
    manager->wire(parts);
    return manager;
}

MultipeerManager::MultipeerManager(Parts parts)
    : options_(parts.options),
      sessions_(std::make_shared<SessionManager>()),
      auditLogger_(std::make_shared<MultipeerAuditLogger>()),
      auth_(std::make_shared<MultipeerAuthorizationManager>(sessions_, parts.idList, auditLogger_))
{
}

MultipeerManager::~MultipeerManager()
{
    TOLVA_ASSERT_MAIN_THREAD();
}

void MultipeerManager::wire(const Parts& parts)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const std::weak_ptr<MultipeerManager> weak = weak_from_this();
    comms_ = std::make_shared<MultipeerCommunicator>(
        parts.identity, parts.options,
        MultipeerCommunicator::Handlers{[weak](const Peer& peer, const QByteArray& bytes) {
                                            if (const auto self = weak.lock())
                                                self->dispatch_->receive(peer, bytes);
                                        },
                                        [weak](const Peer& peer) {
                                            if (const auto self = weak.lock())
                                                self->peerDisconnected(peer);
                                        },
                                        [weak](const Peer& peer) {
                                            if (const auto self = weak.lock())
                                                self->peerLost(peer);
                                        },
                                        {}});
    bouncer_ = std::make_shared<MultipeerBouncer>(auth_, parts.identity.fingerprint, comms_, parts.prompts);
    consent_ = std::make_shared<MultipeerConsent>(auth_, bouncer_, parts.identity.fingerprint, comms_, parts.prompts);
    dispatch_ = std::make_unique<ReceiveDispatch>(auth_, bouncer_, comms_, weak_from_this());
    worker_ = std::make_unique<MultipeerWorker>(auth_, comms_, parts.library);
    // Settings may be written on any thread; the manager reacts on its own.
    settings_ = VeskKitCore::NotificationCenter::defaultCenter().addObserver(
        VeskKitCore::Defaults::Notifications::defaultsChanged(), nullptr, [weak](const VeskKitCore::Notification& n) {
            VeskKitCore::onMainQueue([weak, n] {
                if (const auto self = weak.lock())
                    self->settingChanged(n);
            });
        });
}

void MultipeerManager::settingChanged(const VeskKitCore::Notification& notification)
{
    TOLVA_ASSERT_MAIN_THREAD();
    static const VeskKitCore::Defaults::Key enabled(QStringLiteral("Enable Multipeer"));
    if (VeskKitCore::Defaults::isChange(notification, PeerName::key())) {
        options_.peerName = PeerName::current();
        if (discovering_)
            comms_->restart(options_);
    } else if (VeskKitCore::Defaults::isChange(notification, enabled)) {
        if (VeskKitCore::Defaults::boolFor(enabled))
            startDiscovery();
        else
            stopDiscovery();
    }
}

void MultipeerManager::startDiscovery(std::function<void(quint16)> done)
{
    TOLVA_ASSERT_MAIN_THREAD();
    discovering_ = true;
    // A port the system chose is kept, so a restart under a new name is found where the device was.
    comms_->start([weak = weak_from_this(), done = std::move(done)](quint16 port) {
        if (const auto self = weak.lock(); self && port != 0)
            self->options_.port = port;
        if (done)
            done(port);
    });
}

void MultipeerManager::stopDiscovery()
{
    TOLVA_ASSERT_MAIN_THREAD();
    discovering_ = false;
    comms_->stop();
}

void MultipeerManager::addPeer(const Nearby::PeerAddress& address)
{
    comms_->addPeer(address);
}

const std::vector<Peer>& MultipeerManager::discoveredPeers() const
{
    return comms_->discoveredPeers();
}

Status MultipeerManager::status(const Peer& peer)
{
    return bouncer_->status(peer);
}

void MultipeerManager::pair(const Peer& peer)
{
    bouncer_->confirmShare(ShareType::pair, peer);
}

void MultipeerManager::trust(const Peer& peer)
{
    bouncer_->confirmShare(ShareType::trust, peer);
}

void MultipeerManager::revoke(Status status, const Peer& peer)
{
    bouncer_->askToRemoveStatus(status, peer);
}

void MultipeerManager::browseLibrary(const Peer& peer, MultipeerWorker::LibraryCompletion completion)
{
    TOLVA_ASSERT_MAIN_THREAD();
    worker_->expectLibrary(peer, std::move(completion));
    browsedPeer_ = peer;
    comms_->send(MessageKind::browseLibraryRequest, peer);
}

void MultipeerManager::stopBrowsing()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (!browsedPeer_)
        return;
    comms_->send(MessageKind::stoppedBrowsingLibrary, *browsedPeer_);
    worker_->peerDisconnected(*std::exchange(browsedPeer_, std::nullopt));
}

void MultipeerManager::requestManifest(const Peer& peer, MultipeerWorker::ManifestCompletion completion)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (!peer.supportsManifest)
        return completion(std::nullopt);
    worker_->expectManifest(peer, std::move(completion));
    comms_->send(MessageKind::manifestRequest, peer);
}

void MultipeerManager::requestArtworkImage(const QUrl& url, MultipeerWorker::ImageCompletion completion)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (!browsedPeer_)
        return;
    worker_->expectImage(*browsedPeer_, url, std::move(completion));
    comms_->sendWith(MessageKind::artworkImageRequest, url.toString(QUrl::FullyEncoded), *browsedPeer_);
}

void MultipeerManager::frame(const Peer& peer, MessageClass kind, const QByteArray& bytes)
{
    if (kind == MessageClass::manifestFrame)
        worker_->receiveManifest(peer, bytes);
    else if (kind == MessageClass::library)
        worker_->receiveLibrary(peer, bytes);
    // Restore snapshots and user state go to the restore flow, which is not here yet.
}

void MultipeerManager::image(const Peer&, const QUrl& url, const QByteArray& bytes)
{
    worker_->receiveImage(url, bytes);
}

void MultipeerManager::artworkRequested(const Peer& peer, const QUrl& url)
{
    worker_->answerArtworkRequest(peer, url);
}

void MultipeerManager::downloadURLRequested(const Peer& peer)
{
    // No file server address is handed out yet: the device asks for the files over the session.
    comms_->sendWith(MessageKind::downloadURL, QStringLiteral("nil"), peer);
}

void MultipeerManager::stoppedBrowsing(const Peer& peer)
{
    if (browsingPeer_ && browsingPeer_->fingerprint == peer.fingerprint)
        browsingPeer_.reset();
}

void MultipeerManager::message(const Peer& peer, const TextMessage& message)
{
    switch (message.kind) {
    case MessageKind::browseLibraryRequest:
        return consent_->confirmBrowse(peer, [weak = weak_from_this()](const Peer& allowed) {
            if (const auto self = weak.lock())
                self->startSharingLibrary(allowed);
        });
    case MessageKind::restoreRequest:
        return consent_->askRestore(peer);
    case MessageKind::subscribeRequest:
        return consent_->handleSubscribeRequest(peer);
    case MessageKind::manifestRequest:
        return worker_->sendManifest(peer);
    case MessageKind::requestDenied:
        return worker_->endLibraryRequest(peer, true);
    case MessageKind::responseFailed:
        return worker_->endLibraryRequest(peer, false);
    default:
        return; // kinds whose parts are not here yet
    }
}

void MultipeerManager::startSharingLibrary(const Peer& peer)
{
    browsingPeer_ = peer;
    worker_->sendLibrary(peer, bouncer_->status(peer) == Status::paired ? MessageKind::pairConfirmed : MessageKind::unpaired);
}

void MultipeerManager::peerDisconnected(const Peer& peer)
{
    dispatch_->forget(peer);
    worker_->peerDisconnected(peer);
    // A temporary right to browse ends with the connection.
    if (sessions_->end(peer.fingerprint))
        auditLogger_->log(MultipeerAuditLogger::EventType::sessionEnded, peer, QStringLiteral("Peer disconnected"));
    if (browsingPeer_ && browsingPeer_->fingerprint == peer.fingerprint)
        browsingPeer_.reset();
}

void MultipeerManager::peerLost(const Peer& peer)
{
    if (browsedPeer_ && browsedPeer_->fingerprint == peer.fingerprint)
        browsedPeer_.reset();
}

} // namespace Tolva::Multipeer
