/*
 * Keeps the sessions with nearby devices and feeds messages into them without overfilling the
 * sockets. A message goes to a session whose hello has arrived, or else waits on one being opened
 * to its target. `adopt` wires up every session, dialled or accepted; the first message it
 * receives must be a hello, which names the peer and releases what waited. From then on `pump`
 * moves the queue along whenever the socket reports progress. Sessions that fail or are closed on
 * request go through `onFailed`, which removes the link before reporting. Everything runs on the
 * executor's thread.
 */
#include "TolvaCore/Nearby/Transport/PeerLinks.h"

#include "Platform/Nearby/PeerListener.h"
#include "Platform/Nearby/TransportExecutor.h"
#include "TolvaCore/Nearby/Transport/Announcement.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <algorithm>
#include <deque>

namespace Tolva::Nearby {

// One session with its queues. The link counts as ready once `peer` is set. Signal handlers keep
// raw pointers to it, which stay valid as `links_` grows because each link is allocated on its
// own.
struct PeerLinks::Link {
    std::unique_ptr<PeerSession> session;
    std::optional<PeerTarget> target;     // set when this side connected
    std::optional<Multipeer::Peer> peer;  // set once the other side's hello arrived
    std::vector<Outgoing> waiting;        // to send once it has
    std::deque<Outgoing> outgoing;        // sent, waiting for room in the socket

    // What will not be sent any more: streams learn that they were cut short.
    static void abandon(std::vector<Outgoing> lost)
    {
        for (Outgoing& message : lost) {
            if (auto* stream = std::get_if<std::shared_ptr<OutgoingStream>>(&message))
                (*stream)->finished(false);
        }
    }
};

PeerLinks::PeerLinks(TransportExecutor& executor, TlsCredentials credentials, QByteArray hello, Events events,
                     OpeningTime connectTimeout, OpeningSlots::Limits openings)
    : executor_(executor), connectTimeout_(connectTimeout), openings_(openings), credentials_(std::move(credentials)), hello_(std::move(hello)), events_(std::move(events))
{
}

PeerLinks::~PeerLinks()
{
    TOLVA_ASSERT_ON(executor_);
    for (const std::unique_ptr<Link>& link : links_) {
        // Disconnected first, so that tearing the session down cannot call back into an object
        // being destroyed. Streams are told they were cut short, but no event is raised.
        link->session->disconnect(this);
        Link::abandon(std::exchange(link->waiting, {}));
        Link::abandon({std::make_move_iterator(link->outgoing.begin()), std::make_move_iterator(link->outgoing.end())});
    }
}

bool PeerLinks::listen(quint16 port)
{
    TOLVA_ASSERT_ON(executor_);
    listener_ = std::make_unique<PeerListener>(
        credentials_, [this](std::unique_ptr<PeerSession> session) { adopt(std::move(session), std::nullopt); }, events_.bulk,
        PeerListener::Limits{connectTimeout_, openings_});
    if (listener_->listen(QHostAddress::Any, port))
        return true;
    // The listener is kept only while it listens, so `port` answers 0 after a failure.
    listener_.reset();
    return false;
}

quint16 PeerLinks::port() const
{
    TOLVA_ASSERT_ON(executor_);
    return listener_ ? listener_->serverPort() : 0;
}

void PeerLinks::setHello(QByteArray hello)
{
    TOLVA_ASSERT_ON(executor_);
    // Read when a session becomes ready: sessions still opening send the new hello, while those
    // already greeted are not told.
    hello_ = std::move(hello);
}

PeerLinks::Link* PeerLinks::adopt(std::unique_ptr<PeerSession> session, std::optional<PeerTarget> target)
{
    auto owned = std::make_unique<Link>();
    Link* link = owned.get();
    link->session = std::move(session);
    link->target = std::move(target);
    links_.push_back(std::move(owned));
    PeerSession* raw = link->session.get();
    // Nobody sends more than a hello before saying who they are.
    raw->setMaximumMessage(static_cast<quint32>(Multipeer::maximumHelloSize));
    connect(raw, &PeerSession::ready, this, [this, raw] { raw->send(hello_); });
    connect(raw, &PeerSession::messageReceived, this, [this, link](const QByteArray& m) { onMessage(link, m); });
    connect(raw, &PeerSession::failed, this, [this, link](SessionError e) { onFailed(link, e); });
    connect(raw, &PeerSession::written, this, [this, link] { pump(link); });
    // A session that has not said who it is within the time is given up; the timer goes with the session.
    QTimer::singleShot(connectTimeout_.value(), raw, [this, link] {
        // `holds` must come first. A dropped session lives on until its deferred deletion, so the
        // timer can fire when the link is already freed.
        if (holds(link) && !link->peer)
            onFailed(link, SessionError::connectionFailed);
    });
    return link;
}

void PeerLinks::onMessage(Link* link, const QByteArray& message)
{
    TOLVA_ASSERT_ON(executor_);
    if (link->peer) {
        if (events_.received)
            events_.received(*link->peer, message);
        // The handler may have closed this link, so it is looked up before being touched. The
        // bound is set again because the message may have changed what is expected of the device.
        if (holds(link))
            review(link);
        return;
    }
    const std::optional<Multipeer::Peer> peer = Multipeer::peerFromHello(message, link->session->peerFingerprint());
    if (!peer)
        return onFailed(link, SessionError::wrongPeer);
    link->peer = peer;
    link->session->endOpening();
    // One session opened by each certificate: a device that opens another has given up its first (or
    // someone holding its key is trying to hold many).
    if (Link* replaced = earlierOpenedBy(link)) {
        for (Outgoing& waiting : std::exchange(replaced->waiting, {}))
            link->waiting.push_back(std::move(waiting));
        Link::abandon({std::make_move_iterator(replaced->outgoing.begin()), std::make_move_iterator(replaced->outgoing.end())});
        replaced->outgoing.clear();
        // `drop` reports nothing, so a replacement raises `connected` again without a
        // `disconnected` before it, provided no other session with the device is ready.
        drop(replaced);
    }
    review(link);
    const bool first = std::ranges::none_of(links_, [&](const std::unique_ptr<Link>& l) {
        return l.get() != link && l->peer && l->peer->fingerprint == peer->fingerprint;
    });
    if (first && events_.connected)
        events_.connected(*peer, link->target, link->session->peerAddress(), Multipeer::helloPort(message));
    // What waited goes to the oldest ready session, the one `enqueue` also picks, so messages to a
    // device keep to one queue.
    Link* oldest = readyLink(peer->fingerprint);
    for (Outgoing& waiting : std::exchange(link->waiting, {}))
        transmit(oldest, std::move(waiting));
}

void PeerLinks::review(Link* link)
{
    // Needs `peer` to be set. Without a `largeMessages` handler every device gets the small bound.
    const bool large = events_.largeMessages && events_.largeMessages(*link->peer);
    link->session->setMaximumMessage(large ? FrameReader::defaultMaximumFrame : smallMessageBound);
}

PeerLinks::Link* PeerLinks::earlierOpenedBy(const Link* link) const
{
    // Only accepted sessions replace each other. If both sides dialled at once, the two sessions
    // stay side by side.
    if (link->target)
        return nullptr;
    for (const std::unique_ptr<Link>& other : links_) {
        if (other.get() != link && !other->target && other->peer && other->peer->fingerprint == link->peer->fingerprint)
            return other.get();
    }
    return nullptr;
}

void PeerLinks::transmit(Link* link, Outgoing message)
{
    // What this side sends may be what makes the device one whose large answers are awaited.
    review(link);
    link->outgoing.push_back(std::move(message));
    pump(link);
}

void PeerLinks::pump(Link* link)
{
    // The backlog is tested before each send, so the last message may overshoot it; `written`
    // resumes the loop. A stream stays at the front until it has no more chunks, holding back what
    // is queued behind it. One with two chunks is asked three times: two sends, then removal and
    // `finished(true)`, which means handed to the session, not received by the device.
    while (!link->outgoing.empty() && link->session->bytesToWrite() < socketBacklog) {
        Outgoing& front = link->outgoing.front();
        if (const auto* bytes = std::get_if<QByteArray>(&front)) {
            link->session->send(*bytes);
            link->outgoing.pop_front();
            continue;
        }
        const std::shared_ptr<OutgoingStream> stream = std::get<std::shared_ptr<OutgoingStream>>(front);
        if (const std::optional<QByteArray> chunk = stream->next()) {
            link->session->send(*chunk);
            continue;
        }
        link->outgoing.pop_front();
        stream->finished(true);
    }
}

void PeerLinks::onFailed(Link* link, SessionError error)
{
    TOLVA_ASSERT_ON(executor_);
    // Copied because `drop` frees the link, and the events below must see the list without it.
    const std::optional<Multipeer::Peer> peer = link->peer;
    const std::optional<PeerTarget> target = link->target;
    std::vector<Outgoing> waiting = std::exchange(link->waiting, {});
    Link::abandon({std::make_move_iterator(link->outgoing.begin()), std::make_move_iterator(link->outgoing.end())});
    link->outgoing.clear();
    drop(link);
    if (peer && !readyLink(peer->fingerprint) && events_.disconnected)
        events_.disconnected(*peer);
    // Past this point the session was dialled from here and never got its hello, the only case in
    // which a target is reported unreachable.
    if (peer || !target) {
        Link::abandon(std::move(waiting));
        return;
    }
    // A session of the same device that came the other way meanwhile carries what waited here.
    if (Link* other = target->fingerprint.isEmpty() ? nullptr : readyLink(target->fingerprint)) {
        for (Outgoing& message : waiting)
            transmit(other, std::move(message));
        return;
    }
    Link::abandon(std::move(waiting));
    if (events_.unreachable)
        events_.unreachable(*target, error);
}

void PeerLinks::drop(Link* link)
{
    const auto found = std::ranges::find_if(links_, [link](const std::unique_ptr<Link>& l) { return l.get() == link; });
    if (found == links_.end())
        return;
    // Released from the link so that erasing it does not delete a session in the middle of its own
    // signal. Disconnecting before `close` keeps the closing from coming back as another failure.
    PeerSession* session = (*found)->session.release();
    session->disconnect(this);
    session->close();
    session->deleteLater(); // it may be reporting right now
    links_.erase(found);
}

void PeerLinks::send(const PeerTarget& target, QByteArray message)
{
    enqueue(target, std::move(message));
}

void PeerLinks::send(const PeerTarget& target, std::shared_ptr<OutgoingStream> stream)
{
    enqueue(target, std::move(stream));
}

void PeerLinks::enqueue(const PeerTarget& target, Outgoing message)
{
    TOLVA_ASSERT_ON(executor_);
    if (Link* ready = target.fingerprint.isEmpty() ? nullptr : readyLink(target.fingerprint)) {
        transmit(ready, std::move(message));
        return;
    }
    if (Link* pending = connecting(target)) {
        pending->waiting.push_back(std::move(message));
        return;
    }
    connectTo(target);
    // `connectTo` has just adopted a link with this target and no peer, which is what `connecting`
    // looks for.
    connecting(target)->waiting.push_back(std::move(message));
}

void PeerLinks::connectTo(const PeerTarget& target)
{
    TOLVA_ASSERT_ON(executor_);
    // A ready or opening session makes this a no-op, so it can be called repeatedly.
    if ((!target.fingerprint.isEmpty() && readyLink(target.fingerprint)) || connecting(target))
        return;
    adopt(PeerSession::connectTo(target.host, target.port, credentials_, target.fingerprint), target);
}

bool PeerLinks::isConnected(const QString& fingerprint) const
{
    TOLVA_ASSERT_ON(executor_);
    return readyLink(fingerprint) != nullptr;
}

void PeerLinks::closeAll()
{
    TOLVA_ASSERT_ON(executor_);
    // The listener goes first, so no new session is accepted while the rest are closed. The loop
    // takes the front each time because `onFailed` erases it.
    listener_.reset();
    while (!links_.empty())
        onFailed(links_.front().get(), SessionError::closed);
}

void PeerLinks::close(const QString& fingerprint)
{
    TOLVA_ASSERT_ON(executor_);
    // A device can have a session in each direction. With two, closing the first finds the other
    // still ready and stays silent; closing the second raises `disconnected` once.
    while (Link* link = readyLink(fingerprint))
        onFailed(link, SessionError::closed);
}

PeerLinks::Link* PeerLinks::readyLink(const QString& fingerprint) const
{
    // Links are kept in order of adoption, so the first match is the oldest.
    for (const std::unique_ptr<Link>& link : links_) {
        if (link->peer && link->peer->fingerprint == fingerprint)
            return link.get();
    }
    return nullptr;
}

bool PeerLinks::holds(const Link* link) const
{
    // Compares addresses without following `link`, so a pointer to a freed link may be passed.
    return std::ranges::any_of(links_, [link](const std::unique_ptr<Link>& l) { return l.get() == link; });
}

PeerLinks::Link* PeerLinks::connecting(const PeerTarget& target) const
{
    for (const std::unique_ptr<Link>& link : links_) {
        // Once its hello has arrived a link no longer matches, even for the same target.
        if (!link->peer && link->target == target)
            return link.get();
    }
    return nullptr;
}

} // namespace Tolva::Nearby
