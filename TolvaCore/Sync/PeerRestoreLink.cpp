/*
 * Handles both ends of a restore: it sends this device's requests and answers those of others. An
 * outgoing request leaves its callback in a table under the device's fingerprint, and message,
 * frame or peerDisconnected takes it out again before calling it, so it runs at most once. An
 * incoming request is checked against the device's status, put to the user when it concerns user
 * state, and answered with a frame built in the background. The tables are touched only on the
 * main thread and so need no lock.
 */
#include "TolvaCore/Sync/PeerRestoreLink.h"

#include "TolvaCore/Library/Export/LibraryWirePayload.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <exception>

namespace Tolva::Sync {

using Multipeer::MessageKind;
using Multipeer::Peer;

PeerRestoreLink::PeerRestoreLink(std::shared_ptr<RestoreLinkPort> port) : port_(std::move(port)) {}

void PeerRestoreLink::requestRestore(const Peer& peer, Granted done)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Stored before sending, so that an answer finds it in place. Each table holds one callback
    // per device: asking again before the answer replaces the earlier callback, as in the other
    // requests below.
    restores_.insert(peer.fingerprint, std::move(done));
    port_->send(MessageKind::restoreRequest, peer);
}

void PeerRestoreLink::requestSnapshot(const Peer& peer, LibraryDone done)
{
    TOLVA_ASSERT_MAIN_THREAD();
    snapshots_.insert(peer.fingerprint, std::move(done));
    port_->send(MessageKind::restoreLibraryRequest, peer);
}

void PeerRestoreLink::requestUserState(const Peer& peer, UserStateCategories categories, UserStateDone done)
{
    TOLVA_ASSERT_MAIN_THREAD();
    userStates_.insert(peer.fingerprint, std::move(done));
    port_->send(MessageKind::restoreUserStateRequest, peer,
                Multipeer::RestoreUserStateCategories{categories.favorites, categories.playHistory}.encoded());
}

void PeerRestoreLink::requestSubscribe(const Peer& peer, Granted done)
{
    TOLVA_ASSERT_MAIN_THREAD();
    subscribes_.insert(peer.fingerprint, std::move(done));
    port_->send(MessageKind::subscribeRequest, peer);
}

// The gate for incoming requests: both kinds that lead to a frame pass it before anything is built
// or the user is asked.
bool PeerRestoreLink::mayRestore(const Peer& peer)
{
    const Multipeer::Status status = port_->status(peer);
    return status == Multipeer::Status::paired || status == Multipeer::Status::trusted;
}

bool PeerRestoreLink::message(const Peer& peer, const Multipeer::TextMessage& message)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // take gives back an empty function when nothing is pending for the fingerprint, and that
    // tests as false.
    const auto answer = [&peer](QHash<QString, Granted>& pending, bool granted) {
        // Taken out before it runs, so a second answer finds nothing.
        if (Granted done = pending.take(peer.fingerprint))
            done(granted);
        else
            qCDebug(Log::sync).noquote() << "Dropping an unsolicited answer from" << peer.displayName;
    };
    // True means the kind belongs here, even when the message was dropped or refused; false leaves
    // it to the caller.
    switch (message.kind) {
    case MessageKind::restoreGranted:
        answer(restores_, true);
        return true;
    case MessageKind::restoreDeclined:
        answer(restores_, false);
        return true;
    case MessageKind::subscribeGranted:
        answer(subscribes_, true);
        return true;
    case MessageKind::subscribeDeclined:
        answer(subscribes_, false);
        return true;
    case MessageKind::restoreUserStateDeclined:
        // Consent has no text message of its own: it arrives as the user-state frame. The `true`
        // marks a refusal by the user, as against (nullptr, false) for an unreadable frame or a
        // lost device.
        if (UserStateDone done = userStates_.take(peer.fingerprint))
            done(nullptr, true);
        return true;
    case MessageKind::restoreLibraryRequest:
        if (mayRestore(peer))
            sendFrame(peer, std::nullopt);
        else
            qCDebug(Log::sync).noquote() << "Refusing standard restore snapshot for untrusted peer" << peer.displayName;
        return true;
    case MessageKind::restoreUserStateRequest: {
        if (!mayRestore(peer))
            return true;
        // An argument that does not decode, or names neither category, ends here without a reply,
        // so the user is not asked to allow nothing.
        const auto asked = Multipeer::RestoreUserStateCategories::decode(message.argument.value_or(QString()));
        if (!asked || (!asked->favorites && !asked->playHistory))
            return true;
        const UserStateCategories categories{asked->favorites, asked->playHistory};
        // The answer may come long after this call, so the device and categories are captured by
        // value and the link weakly.
        port_->askUserState(peer, categories, [weak = weak_from_this(), peer, categories](bool allowed) {
            const auto self = weak.lock();
            if (!self)
                return;
            if (allowed)
                self->sendFrame(peer, categories);
            else
                self->port_->send(MessageKind::restoreUserStateDeclined, peer);
        });
        return true;
    }
    default:
        return false;
    }
}

void PeerRestoreLink::sendFrame(const Peer& peer, std::optional<UserStateCategories> userState)
{
    // The port is held strongly so the text can be written even if this link goes meanwhile; the
    // link itself is held weakly, and the finished frame is then dropped.
    VeskKitCore::inBackground([weak = weak_from_this(), port = port_, peer, userState] {
        QByteArray frame;
        try {
            // An absent `userState` selects the snapshot, written without user state. With
            // favourites allowed and play history not, the text is written with all user state and
            // userStateFrame then removes playCount and the other history fields.
            frame = userState ? PeerFrames::userStateFrame(port->libraryText(true), *userState)
                              : PeerFrames::restoreSnapshotFrame(port->libraryText(false));
        } catch (const std::exception& error) {
            qCWarning(Log::sync) << "A restore frame could not be built:" << error.what();
            return;
        }
        VeskKitCore::onMainQueue([weak, frame = std::move(frame), peer] {
            if (const auto self = weak.lock())
                self->port_->sendData(frame, peer);
        });
    });
}

bool PeerRestoreLink::frame(const Peer& peer, Multipeer::MessageClass kind, const QByteArray& bytes)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // The callback is taken before the bytes are read, so a second frame arriving during the
    // reading finds nothing pending and is ignored.
    if (kind == Multipeer::MessageClass::restoreSnapshotFrame) {
        // Unasked: not even read.
        if (LibraryDone done = snapshots_.take(peer.fingerprint))
            readFrame(bytes, PeerFrameKind::restoreSnapshot, std::move(done));
        return true;
    }
    if (kind == Multipeer::MessageClass::userStateFrame) {
        if (UserStateDone done = userStates_.take(peer.fingerprint))
            readFrame(bytes, PeerFrameKind::userState,
                      [done = std::move(done)](std::shared_ptr<const PortableLibrary> library) { done(std::move(library), false); });
        return true;
    }
    return false;
}

void PeerRestoreLink::readFrame(const QByteArray& bytes, PeerFrameKind kind,
                                std::function<void(std::shared_ptr<const PortableLibrary>)> done)
{
    VeskKitCore::inBackground([bytes, kind, done = std::move(done)] {
        // Stays null when reading throws, and `done` is still called, so the requester learns of
        // the failure instead of waiting on.
        std::shared_ptr<const PortableLibrary> library;
        try {
            library = PeerFrames::readLibraryPayload(bytes, kind).portableLibrary();
        } catch (const std::exception& error) {
            qCInfo(Log::sync) << "A restore frame did not read:" << error.what();
        }
        VeskKitCore::onMainQueue([done, library] { done(library); });
    });
}

void PeerRestoreLink::peerDisconnected(const Peer& peer)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Ends whatever is still pending for the device as not granted or not received. A frame
    // already being read has left its table, so its callback is not called here and gets the
    // result of the reading.
    if (Granted done = restores_.take(peer.fingerprint))
        done(false);
    if (Granted done = subscribes_.take(peer.fingerprint))
        done(false);
    if (LibraryDone done = snapshots_.take(peer.fingerprint))
        done(nullptr);
    if (UserStateDone done = userStates_.take(peer.fingerprint))
        done(nullptr, false);
}

} // namespace Tolva::Sync
