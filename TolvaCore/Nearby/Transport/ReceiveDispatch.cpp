/*
 * Sorts what a nearby device sends and passes it to the part that settles it. receive first has
 * the authorization manager admit the device; then text goes through handle, which answers some
 * kinds itself and leaves the rest to the targets, while frames go straight to them. An image
 * message does not say which artwork it is, so the URL announced before it is remembered by
 * fingerprint and used up by the next image or failure. Targets and messenger are held weakly:
 * once they are gone, what was meant for them is dropped.
 */
#include "TolvaCore/Nearby/Transport/ReceiveDispatch.h"

#include "TolvaCore/Foundation/Notices.h"
#include "TolvaCore/Nearby/Trust/BouncerPorts.h"
#include "TolvaCore/Nearby/Trust/MultipeerAuditLogger.h"
#include "TolvaCore/Nearby/Trust/MultipeerAuthorizationManager.h"
#include "TolvaCore/Nearby/Trust/MultipeerBouncer.h"
#include "TolvaCore/Nearby/Trust/PairingCode.h"
#include "TolvaCore/Nearby/Trust/SessionManager.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <algorithm>
#include <array>

namespace Tolva::Multipeer {
namespace {

using Kind = AuthorizationDecision::Kind;

// The argument as an absolute URL, or none.
std::optional<QUrl> urlArgument(const TextMessage& message)
{
    if (!message.argument)
        return std::nullopt;
    // Strict parsing rejects malformed text instead of repairing it. A relative reference such as
    // "art/1" parses but has no scheme, so it is refused as well.
    const QUrl url(*message.argument, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    return url;
}

// A message that waits for an answer; answers themselves are never answered, so two devices refusing
// each other do not trade refusals.
bool isRequest(MessageKind kind)
{
    using enum MessageKind;
    // A new kind whose sender waits for an answer belongs in this list: a device with a changed
    // certificate gets no reply to kinds that are missing here.
    static constexpr std::array requests{browseLibraryRequest, artworkImageRequest, downloadURLRequest, pairRequest,
                                         downloadRequest,      syncRequest,         manifestRequest,    offerFiles,
                                         incomingFiles,        restoreRequest,      restoreLibraryRequest,
                                         restoreUserStateRequest, subscribeRequest};
    return std::ranges::find(requests, kind) != requests.end();
}

} // namespace

ReceiveDispatch::ReceiveDispatch(std::shared_ptr<MultipeerAuthorizationManager> auth,
                                 std::shared_ptr<MultipeerBouncer> bouncer, std::weak_ptr<PeerMessenger> messenger,
                                 std::weak_ptr<ReceiveTargets> targets)
    : auth_(std::move(auth)), bouncer_(std::move(bouncer)), messenger_(std::move(messenger)), targets_(std::move(targets))
{
}

void ReceiveDispatch::receive(const Peer& peer, const QByteArray& bytes)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (!auth_->admit(peer))
        return refuseChangedCertificate(peer, bytes);
    const MessageClass kind = classifyMessage(bytes, expectedImages_.contains(peer.fingerprint));
    switch (kind) {
    case MessageClass::text:
        if (const std::optional<TextMessage> message = TextMessage::parse(bytes))
            handle(peer, *message);
        return;
    case MessageClass::image:
        return image(peer, bytes);
    case MessageClass::manifestFrame:
    case MessageClass::restoreSnapshotFrame:
    case MessageClass::userStateFrame:
    case MessageClass::library:
        if (const std::shared_ptr<ReceiveTargets> targets = targets_.lock())
            targets->frame(peer, kind, bytes);
        return;
    }
}

void ReceiveDispatch::refuseChangedCertificate(const Peer& peer, const QByteArray& bytes)
{
    // Only text can hold a request, so frames and images from such a device are dropped without an
    // answer.
    if (classifyMessage(bytes, false) != MessageClass::text)
        return;
    const std::optional<TextMessage> message = TextMessage::parse(bytes);
    if (!message || !isRequest(message->kind))
        return;
    // Each request gets its refusal, but the notice below is posted once per fingerprint for as
    // long as this object lives, so a device that keeps asking cannot flood the user with notices.
    reply(MessageKind::requestDenied, certificateChangedReason, peer);
    if (toldRefused_.contains(peer.fingerprint))
        return;
    toldRefused_.insert(peer.fingerprint);
    // The name is the device's own claim; the short fingerprint shows which certificate made it.
    Notices::post({Notice::Kind::requestRefused, QStringLiteral("A device was refused"),
                   QStringLiteral("%1 no longer presents the certificate this device knew it by, so nothing it asks is "
                                  "answered. If it was reinstalled, remove it from the trusted devices and pair again.")
                       .arg(deviceName(peer.displayName, peer.fingerprint))});
}

void ReceiveDispatch::forget(const Peer& peer)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Empty bytes tell the targets that the announced image will not come. Without an announcement
    // nothing is told.
    if (expectedImages_.contains(peer.fingerprint))
        image(peer, {});
}

void ReceiveDispatch::image(const Peer& peer, const QByteArray& bytes)
{
    // take removes the entry as it reads it, so one announcement serves one image or one failure.
    // With no entry it gives an empty URL, which isValid rejects, and the targets hear nothing.
    const QUrl url = expectedImages_.take(peer.fingerprint);
    if (const std::shared_ptr<ReceiveTargets> targets = targets_.lock(); targets && url.isValid())
        targets->image(peer, url, bytes);
}

void ReceiveDispatch::handle(const Peer& peer, const TextMessage& message)
{
    const std::shared_ptr<ReceiveTargets> targets = targets_.lock();
    // A case that returns has settled the message here; one that breaks passes it on to
    // targets->message at the end. Turning a break into a return would keep the message from the
    // targets.
    switch (message.kind) {
    case MessageKind::pairRequest:
        return bouncer_->confirmShare(ShareType::pairRequested, peer);
    case MessageKind::pairConfirmed:
        return bouncer_->handlePairResponse(true, peer);
    case MessageKind::unpaired:
        return bouncer_->handleUnpaired(peer);
    case MessageKind::requestDenied:
        bouncer_->handleRequestDenied(peer);
        break; // the file worker stops waiting too
    case MessageKind::incomingImageData:
        // A device has at most one expected image: a second announcement replaces the first, and
        // the next image is taken for the newer URL.
        if (const std::optional<QUrl> url = urlArgument(message))
            expectedImages_.insert(peer.fingerprint, *url);
        return;
    case MessageKind::responseEmpty:
        // This answer names its artwork itself, so the expected image, if there is one, stays as
        // it is.
        if (const std::optional<QUrl> url = urlArgument(message); url && targets)
            targets->image(peer, *url, {});
        return;
    case MessageKind::responseFailed:
        // The kind alone does not say what failed, so a pending announcement decides: with one,
        // the image ends as empty; without one, the message goes on to the targets.
        if (expectedImages_.contains(peer.fingerprint))
            return image(peer, {});
        break; // the file worker ends the transfer
    case MessageKind::artworkImageRequest: {
        const std::optional<QUrl> url = urlArgument(message);
        if (!url)
            return;
        // The refusal repeats the URL because the asking side finds the artwork by it when it
        // handles responseEmpty. It is fully encoded so that it passes the strict parsing in
        // urlArgument there.
        if (auth_->authorizeBrowse(peer).kind != Kind::granted)
            return reply(MessageKind::responseEmpty, url->toString(QUrl::FullyEncoded), peer);
        if (targets)
            targets->artworkRequested(peer, *url);
        return;
    }
    case MessageKind::downloadURLRequest:
        // Without the download right a device learns no address; it asks over the session and is prompted.
        if (auth_->authorizeDownload(peer).kind != Kind::granted)
            return reply(MessageKind::downloadURL, QStringLiteral("nil"), peer);
        if (targets)
            targets->downloadURLRequested(peer);
        return;
    case MessageKind::restoreRequest:
        // Paired, trusted and blocked devices are answered at once, and the targets never see
        // their request.
        switch (bouncer_->status(peer)) {
        case Status::paired:
        case Status::trusted:
            return reply(MessageKind::restoreGranted, std::nullopt, peer);
        case Status::blocked:
            return reply(MessageKind::restoreDeclined, std::nullopt, peer);
        case Status::none:
            break; // the user is asked
        }
        break;
    case MessageKind::stoppedBrowsingLibrary:
        // The session ends before the targets are told, because stoppedBrowsing promises them that
        // it has already ended.
        endBrowsing(peer);
        if (targets)
            targets->stoppedBrowsing(peer);
        return;
    default:
        break;
    }
    if (targets)
        targets->message(peer, message);
}

void ReceiveDispatch::endBrowsing(const Peer& peer)
{
    // Only an end that yields a session is logged, so a stop message from a device without one
    // leaves no audit entry.
    if (const std::shared_ptr<BrowsingSession> session = auth_->sessionManager().end(peer.fingerprint))
        auth_->auditLogger().log(MultipeerAuditLogger::EventType::sessionEnded, peer,
                                 QStringLiteral("Session ") + session->sessionText());
}

void ReceiveDispatch::reply(MessageKind kind, const std::optional<QString>& argument, const Peer& peer)
{
    const std::shared_ptr<PeerMessenger> messenger = messenger_.lock();
    if (!messenger)
        return;
    if (argument)
        messenger->sendWith(kind, *argument, peer);
    else
        messenger->send(kind, peer);
}

} // namespace Tolva::Multipeer
