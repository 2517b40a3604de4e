#pragma once

#include "Platform/Nearby/OpeningSlots.h"
#include "Platform/Nearby/OpeningTime.h"
#include "Platform/Nearby/PeerSession.h"
#include "TolvaCore/Nearby/Messages/ResourceFrames.h"
#include "TolvaCore/Nearby/Trust/Multipeer.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <variant>
#include <vector>

namespace Tolva::Nearby {

class PeerListener;
class TransportExecutor;

// Messages made as the socket has room for them (a file read chunk by chunk), so a large file never sits
// in memory whole. Used on the transport thread only.
class OutgoingStream {
public:
    virtual ~OutgoingStream() = default;
    // The next message; none once everything was handed over.
    virtual std::optional<QByteArray> next() = 0;
    // Called once: `handedOver` is false when the session ended before the last message was written.
    virtual void finished(bool handedOver) = 0;
};

// Where to reach a device, and the certificate it must present there (empty for a device the user
// added by address: its certificate is learnt on the session and confirmed by the pairing code).
struct PeerTarget {
    QString host;
    quint16 port = 0;
    QString fingerprint;

    bool operator==(const PeerTarget&) const = default;
};

// The sessions with nearby devices, by certificate fingerprint. A device may hold a session it opened
// and one this side opened (both sides connected at once); what it sends is read on each, and messages
// to it go out on the oldest. A second session it opens replaces its first. A connection taken from
// the network holds an opening slot of the listener's until its hello, so that no more than a few
// connections from anyone wait at once to prove who they are. A device's messages are held to the
// small bound until it is vouched for (`Events::largeMessages`), asked again as messages go either way. A session counts once the other side's hello arrived on it; until then messages wait, all of
// them in order. At most a few MiB wait in a session's socket; the rest waits in the link, so a large
// transfer holds little memory and the sender learns nothing is lost. A connection that is not ready with its hello in the connect time (five seconds unless told) fails, and so does one
// whose first message is longer than a hello.
// Transport thread only (asserted); events are reported on it.
class PeerLinks : public QObject {
public:
    static constexpr qint64 socketBacklog = 4 * 1024 * 1024;
    // A file's chunk and its head, or a control message: what any device with a hello may send at once.
    static constexpr quint32 smallMessageBound = static_cast<quint32>(Multipeer::resourceChunkSize + 64 * 1024);

    struct Events {
        // Its first session is open; `target` is where this side connected, if it did.
        std::function<void(const Multipeer::Peer&, const std::optional<PeerTarget>& target, const QHostAddress&,
                           quint16 announcedPort)>
            connected;
        std::function<void(const Multipeer::Peer&)> disconnected; // its last session ended
        std::function<void(const Multipeer::Peer&, const QByteArray&)> received;
        // A connection made to send failed; its waiting messages are dropped.
        std::function<void(const PeerTarget&, SessionError)> unreachable;
        // A bulk connection came to the listening port: its socket, marker unread, now the handler's, with
        // the opening slot it holds until its token is taken.
        std::function<void(int descriptor, OpeningSlots::Slot opening)> bulk;
        // Whether the device may send messages above the small bound (up to FrameReader's); none: no device.
        std::function<bool(const Multipeer::Peer&)> largeMessages;
    };

    PeerLinks(TransportExecutor& executor, TlsCredentials credentials, QByteArray hello, Events events,
              OpeningTime connectTimeout = {}, OpeningSlots::Limits openings = {});
    ~PeerLinks() override;

    // Listens on every address; false when the port is taken. Port 0 lets the system choose.
    bool listen(quint16 port);
    quint16 port() const;
    void setHello(QByteArray hello);

    // Sends on the device's session, or connects to the target and sends once its hello arrived.
    void send(const PeerTarget& target, QByteArray message);
    // The same for messages made as they go, in order with what is sent around them.
    void send(const PeerTarget& target, std::shared_ptr<OutgoingStream> stream);
    // Opens a session to the target unless one is open or opening.
    void connectTo(const PeerTarget& target);
    bool isConnected(const QString& fingerprint) const;
    // Ends every session and the listener.
    void closeAll();
    // Ends the device's sessions; it is reported disconnected as when it leaves.
    void close(const QString& fingerprint);

private:
    struct Link;
    using Outgoing = std::variant<QByteArray, std::shared_ptr<OutgoingStream>>;
    void enqueue(const PeerTarget& target, Outgoing message);
    Link* adopt(std::unique_ptr<PeerSession> session, std::optional<PeerTarget> target);
    void onMessage(Link* link, const QByteArray& message);
    void onFailed(Link* link, SessionError error);
    void drop(Link* link);
    void transmit(Link* link, Outgoing message);
    void pump(Link* link);
    Link* readyLink(const QString& fingerprint) const;
    Link* connecting(const PeerTarget& target) const;
    bool holds(const Link* link) const;
    // The bound the device's messages are read with from now on.
    void review(Link* link);
    // A session the device opened before this one, which this one replaces.
    Link* earlierOpenedBy(const Link* link) const;

    TransportExecutor& executor_;
    const OpeningTime connectTimeout_;
    const OpeningSlots::Limits openings_;
    TlsCredentials credentials_;
    QByteArray hello_;
    Events events_;
    std::unique_ptr<PeerListener> listener_;
    std::vector<std::unique_ptr<Link>> links_; // oldest first
};

} // namespace Tolva::Nearby
