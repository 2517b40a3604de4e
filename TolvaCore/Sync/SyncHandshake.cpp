/*
 * Settles which of two paired devices pulls when a sync is wanted, and starts the pull on this
 * side when it is this one. With a one-way profile the source asks and the other device pulls;
 * with a bidirectional one the device that starts pulls at once, and one that is asked accepts and
 * pulls. Requests and answers arrive through syncMessage(), are checked with the link's maySync(),
 * and end in a pull by the synchroniser or a reply or report through the link. asked_ holds the
 * fingerprints of devices with a question open, so that only awaited answers count.
 */
#include "TolvaCore/Sync/SyncHandshake.h"

#include "TolvaCore/Sync/LibrarySynchronizer.h"
#include "TolvaCore/Sync/PeerRestoreLink.h"
#include "TolvaCore/Sync/SyncPorts.h"
#include "TolvaCore/Sync/SyncProfileStorage.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <exception>

namespace Tolva::Sync {

using Multipeer::MessageKind;
using Multipeer::Peer;

SyncHandshake::SyncHandshake(Parts parts) : parts_(std::move(parts)) {}

bool SyncHandshake::isSource(const SyncProfile& profile) const
{
    const QString own = parts_.sharingIdentifier();
    // Without the check for empty, a device with no identifier would count as the source of a
    // profile that names none.
    return !own.isEmpty() && profile.sourcePeerUUID == own;
}

SyncHandshake::SyncNow SyncHandshake::syncNow(const Peer& peer)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Looked up before the pairing check, so an unpaired device without a profile gives noProfile
    // and reports nothing.
    const std::optional<SyncProfile> profile = parts_.profiles->profileFor(peer.uuid);
    if (!profile)
        return SyncNow::noProfile;
    if (!parts_.link->maySync(peer)) {
        parts_.link->report(SyncReport::line(
            QStringLiteral("Sync denied: peer %1 not paired (uuid: %2)").arg(peer.displayName, peer.uuid)));
        parts_.link->report(SyncReport::stage(SyncPhase::failed));
        return SyncNow::notPaired;
    }
    // A source has nothing to pull in a one-way sync, so it asks the partner to do it.
    if (profile->mode != SyncMode::bidirectionalAdd && isSource(*profile)) {
        // Noted before sending, so that the answer finds the mark however soon it comes.
        asked_.insert(peer.fingerprint);
        parts_.link->send(MessageKind::syncRequest, peer);
        parts_.link->report(SyncReport::line(QStringLiteral("Asking %1 to sync...").arg(peer.displayName)));
        return SyncNow::asked;
    }
    switch (parts_.synchronizer->pullAndRun(peer, SyncRequest{SyncRequest::Kind::profile, false, profile, {}})) {
    case LibrarySynchronizer::Start::started:
        return SyncNow::running;
    case LibrarySynchronizer::Start::busy:
        return SyncNow::busy;
    // The synchroniser can refuse the device as well; that ends in the same result as the check
    // above, but without a report from here.
    case LibrarySynchronizer::Start::notPaired:
        break;
    }
    return SyncNow::notPaired;
}

void SyncHandshake::shareProfile(const SyncProfile& profile, const Peer& peer)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Stored here before it is sent, so this device has the profile by the time the partner acts
    // on it.
    parts_.profiles->update(profile);
    const QString json = QString::fromUtf8(QJsonDocument(profile.toJson()).toJson(QJsonDocument::Compact));
    parts_.link->send(MessageKind::syncProfileUpdate, peer, json);
}

// The result says whether the message was one of these kinds, not whether it was acted on: a
// refused or malformed sync message still gives true. Other kinds go to the restore link, and give
// false when there is none.
bool SyncHandshake::syncMessage(const Peer& peer, const Multipeer::TextMessage& message)
{
    TOLVA_ASSERT_MAIN_THREAD();
    switch (message.kind) {
    case MessageKind::syncProfileUpdate:
        profileReceived(peer, message.argument);
        return true;
    case MessageKind::syncRequest:
        syncRequested(peer);
        return true;
    case MessageKind::syncAccepted:
        syncAccepted(peer);
        return true;
    case MessageKind::syncDeclined:
        syncDeclined(peer);
        return true;
    case MessageKind::pushImported:
        // Only a device a push went to confirms one; the synchroniser holds nothing for others.
        if (parts_.link->maySync(peer))
            parts_.synchronizer->pushConfirmed(peer);
        return true;
    default:
        return parts_.restore && parts_.restore->message(peer, message);
    }
}

bool SyncHandshake::syncFrame(const Peer& peer, Multipeer::MessageClass kind, const QByteArray& bytes)
{
    return parts_.restore && parts_.restore->frame(peer, kind, bytes);
}

void SyncHandshake::profileReceived(const Peer& peer, const std::optional<QString>& argument)
{
    if (!parts_.link->maySync(peer)) {
        qCDebug(Log::sync).noquote() << "Rejecting syncProfileUpdate from unauthorized peer" << peer.displayName;
        return;
    }
    if (!argument)
        return;
    SyncProfile profile;
    try {
        // Text that is not JSON does not throw; it gives a null document, which the object check
        // drops without a log line. The catch is for errors from decoding the profile itself.
        const QJsonDocument document = QJsonDocument::fromJson(argument->toUtf8());
        if (!document.isObject())
            return;
        profile = SyncProfile::fromJson(document.object());
    } catch (const std::exception& error) {
        qCDebug(Log::sync).noquote() << "Failed to decode sync profile:" << error.what();
        return;
    }
    const QString own = parts_.sharingIdentifier();
    // The profile must be addressed to this device and name one of the two as its source. If this
    // device is A and the sender B, peerUUID A with source A or B is kept, while source C, or
    // peerUUID B, is dropped.
    const bool binds = !own.isEmpty() && profile.peerUUID == own &&
                       (profile.sourcePeerUUID == own || profile.sourcePeerUUID == peer.uuid);
    if (!binds) {
        qCDebug(Log::sync).noquote() << "Rejecting sync profile from" << peer.displayName << ": does not bind to this device/peer";
        return;
    }
    // Kept as this device's profile for the sender, so the handshake finds it by the sender.
    parts_.profiles->update(profile.receivedFrom(peer.uuid, peer.displayName));
}

// Answers each request: declined when the device may not sync or has no profile here, accepted
// otherwise.
void SyncHandshake::syncRequested(const Peer& peer)
{
    if (!parts_.link->maySync(peer)) {
        parts_.link->send(MessageKind::syncDeclined, peer);
        return;
    }
    const std::optional<SyncProfile> profile = parts_.profiles->profileFor(peer.uuid);
    if (!profile) {
        parts_.link->send(MessageKind::syncDeclined, peer);
        return;
    }
    // Sent before the pull is tried, so it says the request is allowed, not that a run has begun.
    parts_.link->send(MessageKind::syncAccepted, peer);
    // This device is the source of a one-way profile: the asking device pulls on its acceptance.
    if (profile->mode != SyncMode::bidirectionalAdd && isSource(*profile))
        return;
    // Reached for a bidirectional profile, or a one-way one whose source is not this device.
    pull(peer, *profile);
}

// The mark is taken off before the pairing check, so each request is good for one answer, even one
// that is then refused.
void SyncHandshake::syncAccepted(const Peer& peer)
{
    // An acceptance nobody here asked for is dropped.
    if (!asked_.remove(peer.fingerprint) || !parts_.link->maySync(peer))
        return;
    const std::optional<SyncProfile> profile = parts_.profiles->profileFor(peer.uuid);
    if (!profile)
        return;
    // syncNow() asks only for one-way profiles, so this is met when the stored profile became
    // bidirectional between the request and the answer. Nothing is pulled here.
    if (profile->mode == SyncMode::bidirectionalAdd) {
        parts_.link->report(SyncReport::line(QStringLiteral("Bidirectional sync accepted by %1").arg(peer.displayName)));
        return;
    }
    // The usual case, as syncNow() asks only when this device is the source.
    if (isSource(*profile)) {
        parts_.link->report(SyncReport::line(QStringLiteral("Sync accepted by %1, the partner pulls").arg(peer.displayName)));
        return;
    }
    // The profile changed after the request and no longer names this device as source, so pulling
    // falls to this side.
    pull(peer, *profile);
}

void SyncHandshake::syncDeclined(const Peer& peer)
{
    // A decline nobody awaits must not report a failed stage, which could be taken for the state
    // of another sync.
    if (!asked_.remove(peer.fingerprint))
        return;
    parts_.link->report(SyncReport::line(QStringLiteral("Sync declined by %1").arg(peer.displayName)));
    parts_.link->report(SyncReport::stage(SyncPhase::failed));
}

void SyncHandshake::pull(const Peer& peer, const SyncProfile& profile)
{
    // Only a busy synchroniser is reported here; a refusal for lack of pairing ends without a
    // line.
    if (parts_.synchronizer->pullAndRun(peer, SyncRequest{SyncRequest::Kind::profile, false, profile, {}}) ==
        LibrarySynchronizer::Start::busy)
        parts_.link->report(SyncReport::line(QStringLiteral("A sync is already running")));
}

bool SyncHandshake::acceptsSyncPush(const Peer& peer)
{
    if (!parts_.link->maySync(peer))
        return false;
    const std::optional<SyncProfile> profile = parts_.profiles->profileFor(peer.uuid);
    // A push brings songs in unasked, which only a bidirectional profile provides for; a one-way
    // profile gives false whichever side is the source.
    return profile && profile->mode == SyncMode::bidirectionalAdd;
}

// Unlike acceptsSyncPush(), a stored profile of any mode is enough.
bool SyncHandshake::syncsWith(const Peer& peer)
{
    return parts_.link->maySync(peer) && parts_.profiles->profileFor(peer.uuid).has_value();
}

void SyncHandshake::peerDisconnected(const Peer& peer)
{
    // Forgets the open question, so an acceptance arriving after the device reconnects starts
    // nothing until the user asks again.
    asked_.remove(peer.fingerprint);
    parts_.synchronizer->peerDisconnected(peer);
    if (parts_.restore)
        parts_.restore->peerDisconnected(peer);
}

} // namespace Tolva::Sync
