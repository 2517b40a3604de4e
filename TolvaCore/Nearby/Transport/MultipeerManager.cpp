/*
 * Joins the communicator to the parts that decide about nearby devices and move their data.
 * Incoming bytes go to dispatch_; messages, frames and pictures are then shared out by message,
 * frame and image among consent, the library and file workers, the file sender and the sync
 * handler. Two devices are kept apart throughout: browsedPeer_ is the one whose library is read
 * here, browsingPeer_ the one reading this library. Devices are matched by fingerprint. Callbacks
 * that may run late hold the manager or the part they need weakly, and the state is used on the
 * main thread.
 */
#include "TolvaCore/Nearby/Transport/MultipeerManager.h"

#include "TolvaCore/Nearby/Trust/PairingCode.h"

#include "TolvaCore/Nearby/Files/MultipeerFileSender.h"
#include "TolvaCore/Nearby/Messages/TextMessage.h"
#include "TolvaCore/Nearby/Transport/PeerName.h"
#include "TolvaCore/Nearby/Transport/ReceiveDispatch.h"
#include "TolvaCore/Nearby/Trust/IdentifierList.h"
#include "TolvaCore/Nearby/Trust/MultipeerAuditLogger.h"
#include "TolvaCore/Nearby/Trust/MultipeerAuthorizationManager.h"
#include "TolvaCore/Nearby/Trust/MultipeerBouncer.h"
#include "TolvaCore/Nearby/Trust/MultipeerConsent.h"
#include "TolvaCore/Nearby/Trust/SessionManager.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Defaults/DefaultsEvents.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <algorithm>

namespace Tolva::Multipeer {

namespace {

// The user's switch for nearby sharing.
const VeskKitCore::Defaults::Key& sharingKey()
{
    // Built at the first call rather than while globals are initialized, so it does not depend on
    // the order in which those are made.
    static const VeskKitCore::Defaults::Key key(QStringLiteral("Enable Multipeer"));
    return key;
}

} // namespace

// Made in two steps because weak_from_this yields nothing until a shared pointer owns the object,
// and the callbacks set up in wire need it. A manager that was constructed but not wired has no
// communicator.
std::shared_ptr<MultipeerManager> MultipeerManager::make(Parts parts)
{
    std::shared_ptr<MultipeerManager> manager(new MultipeerManager(parts));
    manager->wire(parts);
    return manager;
}

// events_ is never null after this: without events from the caller the manager makes its own.
// auth_ is built from sessions_ and auditLogger_, so both must be initialized before it.
MultipeerManager::MultipeerManager(Parts parts)
    : events_(parts.events ? parts.events : std::make_shared<NearbyEvents>()),
      sessions_(std::make_shared<SessionManager>()),
      auditLogger_(std::make_shared<MultipeerAuditLogger>()),
      auth_(std::make_shared<MultipeerAuthorizationManager>(sessions_, parts.idList, auditLogger_)),
      prompts_(parts.prompts), localFingerprint_(parts.identity.fingerprint), options_(parts.options)
{
    // Only a paired or trusted device sends large messages unasked; the lists guard themselves.
    options_.vouchedFor = [idList = parts.idList](const QString& fingerprint) {
        // This runs on the transport thread, which is why it holds the list itself and touches
        // nothing of the manager. Without a list no device is vouched for.
        if (!idList)
            return false;
        const Status status = idList->status(fingerprint);
        return status == Status::paired || status == Status::trusted;
    };
}

MultipeerManager::~MultipeerManager()
{
    // A callback that locks the weak pointer may end up holding the last reference, so those
    // callbacks too have to run on the main thread.
    TOLVA_ASSERT_MAIN_THREAD();
}

// The order follows what each part is given: the communicator first, then the bouncer, then
// consent and dispatch, which take the bouncer. The handlers use dispatch_ and the workers without
// a test. That holds because they arrive through the main queue, and this method occupies the main
// thread until all parts exist.
void MultipeerManager::wire(const Parts& parts)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const std::weak_ptr<MultipeerManager> weak = weak_from_this();
    // The handlers are filled in by position, in the order the struct declares them. The empty
    // braces stand for discoveryUnavailable, which is not listened to; a handler added to the
    // struct in the middle would shift those after it.
    comms_ = std::make_shared<MultipeerCommunicator>(
        parts.identity, options_,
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
                                        {},
                                        [weak](const Peer& peer, const QString& name, quint64 size) {
                                            if (const auto self = weak.lock())
                                                self->fileWorker_->resourceStarted(peer, name, size);
                                        },
                                        [weak](const Peer& peer, const QString& name, quint64 received, quint64 size) {
                                            if (const auto self = weak.lock())
                                                self->fileWorker_->resourceProgressed(peer, name, received, size);
                                        },
                                        [weak](const Peer& peer, const QString& name, const std::optional<QString>& path) {
                                            if (const auto self = weak.lock())
                                                self->fileWorker_->resourceFinished(peer, name, path);
                                        },
                                        [weak](const QString& fingerprint) {
                                            if (const auto self = weak.lock())
                                                self->bulkRefused(fingerprint);
                                        },
                                        [events = std::weak_ptr(events_)] {
                                            // Needs only the events object, so it holds that and
                                            // not the manager.
                                            if (const auto living = events.lock())
                                                emit living->peerListChanged();
                                        }});
    bouncer_ = std::make_shared<MultipeerBouncer>(auth_, parts.identity.fingerprint, comms_, parts.prompts, events_);
    consent_ = std::make_shared<MultipeerConsent>(auth_, bouncer_, parts.identity.fingerprint, comms_, parts.prompts);
    dispatch_ = std::make_unique<ReceiveDispatch>(auth_, bouncer_, comms_, weak_from_this());
    worker_ = std::make_unique<MultipeerWorker>(auth_, comms_, parts.library, parts.images);
    fileServerAddress_ = parts.fileServerAddress;
    fileWorker_ = MultipeerFileWorker::make({comms_, parts.prompts, parts.importer, parts.keepAwake, parts.folders,
                                             [weak] {
                                                 // Asked when the worker needs it, so it gives the
                                                 // device browsed at that moment, or none once the
                                                 // manager is gone.
                                                 const auto self = weak.lock();
                                                 return self ? self->browsedPeer_ : std::nullopt;
                                             },
                                             parts.clock, events_});
    fileSender_ = std::make_shared<MultipeerFileSender>(MultipeerFileSender::Parts{comms_, parts.songFile, parts.keepAwake});
    // Settings may be written on any thread; the manager reacts on its own.
    VeskKitCore::DefaultsEvents::follow(&settings_, {PeerName::key(), sharingKey()},
                                        [weak](const VeskKitCore::Defaults::Key& key) {
                                            if (const auto self = weak.lock())
                                                self->settingChanged(key);
                                        });
    // A device paired or trusted while its browse question was open is answered.
    followNextTurn(events_.get(), {&NearbyEvents::peerStatusChanged}, &standings_, [weak] {
        if (const auto self = weak.lock())
            self->consent_->statusChanged();
    });
    // Without library events a browsing device keeps the library it was first sent.
    // libraryChanges_ is the context of the connection, which therefore ends when that member is
    // destroyed.
    if (parts.libraryEvents)
        QObject::connect(parts.libraryEvents, &LibraryEvents::changed, &libraryChanges_, [weak](const LibraryChangePayload&) {
            if (const auto self = weak.lock())
                self->libraryChanged();
        });
}

void MultipeerManager::libraryChanged()
{
    TOLVA_ASSERT_MAIN_THREAD();
    // The device browsing this library sees it as it is now. A whole library is a large answer: it goes
    // once the changes have settled, so an import sends it once, at its end.
    if (!browsingPeer_)
        return;
    // Each change moves this time forward, but only the first one starts a timer; the timer finds
    // out for itself whether later changes came.
    lastLibraryChange_ = std::chrono::steady_clock::now();
    if (!libraryResendPending_) {
        libraryResendPending_ = true;
        resendLibraryWhenSettled(librarySettle);
    }
}

// Waits, then checks how long the library has been quiet, and waits again for the remainder if
// that is too short. Were librarySettle 2 seconds, with changes at 0 and 1.5, the timer would fire
// at 2, find 0.5 seconds of quiet, wait 1.5 more and send at 3.5.
void MultipeerManager::resendLibraryWhenSettled(std::chrono::steady_clock::duration wait)
{
    VeskKitCore::delay(std::chrono::duration<double>(wait).count(), [weak = weak_from_this()] {
        const auto self = weak.lock();
        if (!self)
            return;
        const auto quiet = std::chrono::steady_clock::now() - self->lastLibraryChange_;
        if (quiet < librarySettle)
            return self->resendLibraryWhenSettled(librarySettle - quiet);
        // Cleared whether or not anything is sent, so that the next change can start a new wait.
        self->libraryResendPending_ = false;
        // The device may have stopped browsing during the wait, or another may have taken its
        // place; whichever is browsing now gets the library, and with none nothing is sent.
        if (self->browsingPeer_)
            self->worker_->sendLibrary(*self->browsingPeer_, std::nullopt, self->sharesUserStateWith(*self->browsingPeer_));
    });
}

void MultipeerManager::settingChanged(const VeskKitCore::Defaults::Key& key)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (key == PeerName::key()) {
        options_.peerName = PeerName::current();
        if (discovering_)
            comms_->restart(options_);
    } else if (key == sharingKey()) {
        if (VeskKitCore::Defaults::boolFor(sharingKey()))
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
        // 0 means that no port was opened, and it must not replace the wanted one. Had the system
        // chosen 50123, a later restart would ask for 50123 again. The caller's done is told in
        // either case, even when the manager is gone.
        if (const auto self = weak.lock(); self && port != 0)
            self->options_.port = port;
        if (done)
            done(port);
    });
}

void MultipeerManager::stopDiscovery()
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Cleared so that a new device name, handled in settingChanged, does not start the
    // communicator again while sharing is off.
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

QString MultipeerManager::pairingCode(const Peer& peer) const
{
    // The namespace is spelled out because the plain name would find this method and not the free
    // function.
    return Multipeer::pairingCode(localFingerprint_, peer.fingerprint);
}

void MultipeerManager::dismissPrompts(const Peer& peer)
{
    // An empty fingerprint identifies no device, so no prompts are dismissed for it.
    if (const auto prompts = prompts_.lock(); prompts && !peer.fingerprint.isEmpty())
        prompts->dismissFor(peer.fingerprint);
}

void MultipeerManager::trust(const Peer& peer)
{
    bouncer_->confirmShare(ShareType::trust, peer);
}

// Calls the bouncer's trust directly, where trust above goes through confirmShare.
void MultipeerManager::trustConfirmed(const Peer& peer)
{
    TOLVA_ASSERT_MAIN_THREAD();
    bouncer_->trust(peer);
}

void MultipeerManager::revoke(Status status, const Peer& peer)
{
    bouncer_->askToRemoveStatus(status, peer);
}

// The completion is registered before the request goes out, so the answer finds it waiting. The
// result counts the browses, 1 for the first, so a caller can tell its own browse from a later
// one, even of the same device.
std::uint64_t MultipeerManager::browseLibrary(const Peer& peer, MultipeerWorker::LibraryCompletion completion)
{
    TOLVA_ASSERT_MAIN_THREAD();
    worker_->expectLibrary(peer, std::move(completion));
    browsedPeer_ = peer;
    comms_->send(MessageKind::browseLibraryRequest, peer);
    return ++browses_;
}

void MultipeerManager::stopBrowsing()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (!browsedPeer_)
        return;
    // Emptied before anything else is called, so code reached from the calls below no longer sees
    // a browsed device.
    const Peer left = *std::exchange(browsedPeer_, std::nullopt);
    // A single read still waiting tells the device once it is answered.
    if (!worker_->awaitsLibraryOnce(left))
        comms_->send(MessageKind::stoppedBrowsingLibrary, left);
    // Left by the user, not gone: the page that showed it is told nothing.
    worker_->stopFollowingLibrary();
    worker_->browseEnded(left);
}

// Reads the library without making the device the browsed one. The caller's completion is wrapped
// so that the device is told when nobody here needs its library any longer, which stopBrowsing
// relies on when it leaves that message to this read.
void MultipeerManager::readLibraryOnce(const Peer& peer, MultipeerWorker::LibraryCompletion completion)
{
    TOLVA_ASSERT_MAIN_THREAD();
    worker_->expectLibraryOnce(peer, [weak = weak_from_this(), peer, completion = std::move(completion)](
                                         std::optional<QByteArray> payload, MultipeerWorker::Refusal refusal) {
        // Told on the next turn, once the worker's answering is over and another read may have begun.
        VeskKitCore::onMainQueue([weak, peer] {
            // The message goes only if the device is not being browsed and no other single read
            // waits for it. If the completion at once starts a second read of the same device,
            // this check finds that read and leaves the message to it.
            const auto self = weak.lock();
            const bool browsed = self && self->browsedPeer_ && self->browsedPeer_->fingerprint == peer.fingerprint;
            if (self && !browsed && !self->worker_->awaitsLibraryOnce(peer))
                self->comms_->send(MessageKind::stoppedBrowsingLibrary, peer);
        });
        // Runs right away and before the queued check, and it runs even if the manager has ended
        // meanwhile.
        completion(std::move(payload), refusal);
    });
    comms_->send(MessageKind::browseLibraryRequest, peer);
}

void MultipeerManager::requestManifest(const Peer& peer, MultipeerWorker::ManifestCompletion completion)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // The completion is called before this method returns, with nothing sent, so callers must be
    // ready for an immediate answer.
    if (!peer.supportsManifest)
        return completion(std::nullopt);
    worker_->expectManifest(peer, std::move(completion));
    comms_->send(MessageKind::manifestRequest, peer);
}

void MultipeerManager::requestArtworkImage(const QUrl& url, MultipeerWorker::ImageCompletion completion)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Pictures are asked of the browsed device alone. Without one nothing is sent and the
    // completion is not called.
    if (!browsedPeer_)
        return;
    worker_->expectImage(*browsedPeer_, url, std::move(completion));
    comms_->sendWith(MessageKind::artworkImageRequest, url.toString(QUrl::FullyEncoded), *browsedPeer_);
}

// Manifests and libraries belong to the worker; frames of any other class go to the sync handler
// and are dropped when there is none.
void MultipeerManager::frame(const Peer& peer, MessageClass kind, const QByteArray& bytes)
{
    if (kind == MessageClass::manifestFrame)
        worker_->receiveManifest(peer, bytes);
    else if (kind == MessageClass::library)
        worker_->receiveLibrary(peer, bytes);
    else if (const auto handler = sync_.lock())
        handler->syncFrame(peer, kind, bytes);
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
    // The address carries the run's token and nothing of this device's folders; without a running server
    // the device asks for the files over the session.
    const std::optional<QUrl> address = fileServerAddress_ ? fileServerAddress_() : std::nullopt;
    // The word nil is sent in place of an address, so the device gets an answer either way.
    comms_->sendWith(MessageKind::downloadURL, address ? address->toString(QUrl::FullyEncoded) : QStringLiteral("nil"), peer);
}

void MultipeerManager::requestFiles(const QList<QUrl>& files, const std::optional<Peer>& peer)
{
    TOLVA_ASSERT_MAIN_THREAD();
    fileWorker_->requestFiles(files, peer);
}

void MultipeerManager::offerFiles(const QList<QUrl>& files, const Peer& peer)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // This announces the files; the device's pushReady comes back through fileMessage to the same
    // sender.
    fileSender_->announcePush(files, peer, MessageKind::offerFiles);
}

void MultipeerManager::cancelFileTransfer()
{
    TOLVA_ASSERT_MAIN_THREAD();
    fileWorker_->offerCancelImport(MultipeerFileWorker::Ending::userCancelled);
}

void MultipeerManager::updateLastSyncStatus(const std::optional<QString>& status)
{
    TOLVA_ASSERT_MAIN_THREAD();
    lastSyncStatus_ = status;
    emit events_->syncDebugInfoChanged();
}

void MultipeerManager::updateSyncPhase(const QString& phase, const std::optional<QString>& detail)
{
    TOLVA_ASSERT_MAIN_THREAD();
    syncPhase_ = phase;
    emit events_->syncDebugInfoChanged();
    phaseDetail_ = detail;
    emit events_->syncDebugInfoChanged();
}

void MultipeerManager::disconnect(const Peer& peer)
{
    TOLVA_ASSERT_MAIN_THREAD();
    comms_->disconnect(peer);
}

SyncDebugInfo MultipeerManager::syncDebugInfo() const
{
    TOLVA_ASSERT_MAIN_THREAD();
    SyncDebugInfo info;
    // A device that files were asked of comes before the browsed one, since the two may differ and
    // the transfer counts below belong to the former.
    const std::optional<Peer>& peer = fileWorker_->requestedPeer() ? fileWorker_->requestedPeer() : browsedPeer_;
    // With neither device, the fields about it keep their defaults, and the counts and sync state
    // are still filled in.
    if (peer) {
        info.peerDisplayName = peer->displayName;
        info.canUseDownloader = peer->canUseDownloader;
        info.isConnected = comms_->peer(peer->fingerprint).has_value();
        info.peerFingerprint = peer->fingerprint;
        info.peerUUID = peer->uuid;
        if (const std::shared_ptr<BrowsingSession> session = sessions_->session(peer->fingerprint))
            info.sessionID = session->sessionID();
        info.downloadURL = fileWorker_->downloadURL();
    }
    info.sessionState = info.isConnected ? QStringLiteral("connected") : QStringLiteral("notConnected");
    info.filesExpected = fileWorker_->filesExpected();
    info.filesReceived = fileWorker_->filesReceived();
    info.batchSize = MultipeerFileWorker::batchSize;
    const DownloadProgressModel& progress = fileWorker_->progressModel();
    // Counts the files still under way: of a stub, a finished file and one half done, only the
    // last counts.
    info.activeFileProgressCount = static_cast<int>(std::ranges::count_if(progress.fileProgress, [](const FileProgress& p) {
        return !p.stub && !p.isComplete();
    }));
    // Left unset while there is no overall progress, so that it cannot be read as a transfer
    // standing at zero.
    if (progress.hasOverall())
        info.overallFractionCompleted = progress.overallFraction();
    info.lastSyncStatus = lastSyncStatus_;
    info.currentPhase = syncPhase_;
    info.phaseDetail = phaseDetail_;
    return info;
}

// Takes the kinds that message does not handle itself. Kinds unknown here as well are ignored
// without an answer.
void MultipeerManager::fileMessage(const Peer& peer, const TextMessage& message)
{
    const QString argument = message.argument.value_or(QString());
    switch (message.kind) {
    case MessageKind::downloadRequest: {
        QList<QUrl> files;
        // A list that cannot be decoded counts as an empty one. Items that are malformed or have
        // no scheme, such as a bare song.mp3, are left out, and the request goes on with the rest;
        // when none remain the device is told that it failed.
        for (const QString& item : decodeList(argument).value_or(QStringList())) {
            if (const QUrl url(item, QUrl::StrictMode); url.isValid() && !url.isRelative())
                files.push_back(url);
        }
        if (files.isEmpty())
            return comms_->send(MessageKind::responseFailed, peer);
        // The answer may come much later, so the question holds the file sender weakly and does
        // not keep it alive.
        return consent_->confirmDownload(peer, [weak = std::weak_ptr(fileSender_), files, peer] {
            if (const auto sender = weak.lock())
                sender->sendFiles(files, peer);
        });
    }
    case MessageKind::downloadURL:
        // Only the device files were asked of says where to fetch them.
        if (fileWorker_->requestedPeer() && fileWorker_->requestedPeer()->fingerprint == peer.fingerprint)
            fileWorker_->adoptDownloadURL(message.argument);
        return;
    case MessageKind::fileTransferFailed:
        return fileWorker_->transferFailed(peer, argument);
    case MessageKind::pushReady:
        return fileSender_->handlePushReady(peer);
    case MessageKind::offerFiles:
    case MessageKind::incomingFiles: {
        const std::optional<QStringList> names = decodeList(argument);
        // An offer without readable names is ignored silently, unlike a download request, which is
        // answered with a failure.
        if (!names || names->isEmpty())
            return;
        const bool sync = message.kind == MessageKind::incomingFiles;
        // A sync push comes only from a paired device whose profile here is two-way; anything else is
        // not answered.
        if (sync) {
            const auto handler = sync_.lock();
            // All three must hold: paired status, a sync handler that is present, and its consent
            // for this device. A trusted device that is not paired is turned away here, though it
            // may still use offerFiles.
            if (bouncer_->status(peer) != Status::paired || !handler || !handler->acceptsSyncPush(peer))
                return;
        }
        // The callback returns whether the worker took the push; a worker that is gone counts as
        // not having taken it.
        return consent_->confirmOffer(peer, [weak = std::weak_ptr(fileWorker_), names = *names, peer, sync] {
            const auto worker = weak.lock();
            return worker && worker->acceptPush(names, peer, sync);
        });
    }
    default:
        return;
    }
}

void MultipeerManager::stoppedBrowsing(const Peer& peer)
{
    // One browsing device is kept at a time, so a late message from an earlier one must not end
    // the browse of the device that replaced it.
    if (browsingPeer_ && browsingPeer_->fingerprint == peer.fingerprint)
        browsingPeer_.reset();
}

void MultipeerManager::message(const Peer& peer, const TextMessage& message)
{
    // The sync handler sees each message first, and one it claims goes no further. A kind it
    // claims never reaches the cases below.
    if (const auto handler = sync_.lock(); handler && handler->syncMessage(peer, message))
        return;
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
    // The message carries a reason but does not say which request was denied, so the file sender,
    // the file worker and the library request of this device are all told.
    case MessageKind::requestDenied:
        fileSender_->handlePushDenied(peer);
        fileWorker_->requestRefused(peer);
        return worker_->endLibraryRequest(peer, message.argument == certificateChangedReason
                                                    ? MultipeerWorker::Refusal::certificateChanged
                                                    : MultipeerWorker::Refusal::declined);
    // Ends the library request without a refusal, so it can be told apart from a device that
    // declined.
    case MessageKind::responseFailed:
        fileWorker_->requestRefused(peer);
        return worker_->endLibraryRequest(peer, MultipeerWorker::Refusal::none);
    default:
        return fileMessage(peer, message);
    }
}

// Remembering the device is what makes libraryChanged send it later versions. The status is read
// now, after consent was given, so a device paired while the question was open gets pairConfirmed;
// any status other than paired, trusted included, gets unpaired.
void MultipeerManager::startSharingLibrary(const Peer& peer)
{
    browsingPeer_ = peer;
    worker_->sendLibrary(peer, bouncer_->status(peer) == Status::paired ? MessageKind::pairConfirmed : MessageKind::unpaired,
                         sharesUserStateWith(peer));
}

// Needs a sync handler, paired status and an active sync with this device. It is worked out for
// each sending, so a resend after the pairing was removed leaves the user state out.
bool MultipeerManager::sharesUserStateWith(const Peer& peer)
{
    const auto sync = sync_.lock();
    return sync && bouncer_->status(peer) == Status::paired && sync->syncsWith(peer);
}

void MultipeerManager::send(MessageKind kind, const Peer& peer, const std::optional<QString>& argument)
{
    TOLVA_ASSERT_MAIN_THREAD();
    comms_->send(kind, argument, peer);
}

void MultipeerManager::sendData(const QByteArray& frame, const Peer& peer)
{
    TOLVA_ASSERT_MAIN_THREAD();
    comms_->sendData(frame, peer);
}

void MultipeerManager::ask(AlertDefinition alert)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Without a living prompts object the alert is dropped and nobody is asked.
    if (const auto prompts = prompts_.lock())
        prompts->present(std::move(alert));
}

// Ends what depends on the session. browsedPeer_ is left alone, because the device may still be
// listed and connect again; peerLost ends the browse once it leaves the list.
void MultipeerManager::peerDisconnected(const Peer& peer)
{
    dispatch_->forget(peer);
    if (const auto handler = sync_.lock())
        handler->peerDisconnected(peer);
    worker_->peerDisconnected(peer);
    dismissPrompts(peer);
    // A temporary right to browse ends with the connection.
    if (sessions_->end(peer.fingerprint))
        auditLogger_->log(MultipeerAuditLogger::EventType::sessionEnded, peer, QStringLiteral("Peer disconnected"));
    if (browsingPeer_ && browsingPeer_->fingerprint == peer.fingerprint)
        browsingPeer_.reset();
    // The device files were asked of is gone: the user decides what becomes of what came.
    if (fileWorker_->requestedPeer() && fileWorker_->requestedPeer()->fingerprint == peer.fingerprint)
        fileWorker_->offerCancelImport();
}

void MultipeerManager::bulkRefused(const QString& fingerprint)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Nothing but the fingerprint is known of such a connection, so the log gets a device with its
    // other fields at their defaults.
    Peer presented;
    presented.fingerprint = fingerprint;
    auditLogger_->log(MultipeerAuditLogger::EventType::identityRefused, presented,
                      QStringLiteral("A connection to carry files presented a token or certificate that did not hold"));
}

void MultipeerManager::peerLost(const Peer& peer)
{
    dismissPrompts(peer);
    // When another device is browsed, or none, just the library request open for the lost device
    // ends; with A browsed and B lost, the page showing A is untouched.
    if (!browsedPeer_ || browsedPeer_->fingerprint != peer.fingerprint)
        return worker_->endLibraryRequest(peer, MultipeerWorker::Refusal::none);
    // Reset before the workers are told, so whatever they call in turn finds no browsed device.
    browsedPeer_.reset();
    // What waits on it, and the library shown from it, end.
    worker_->peerDisconnected(peer);
    fileWorker_->abortTransfers();
    fileSender_->forgetPendingPush();
    // Emitted last, when the browse and its transfers have already ended, so a listener may start
    // a new browse at once.
    emit events_->browsedPeerLost();
}

} // namespace Tolva::Multipeer
