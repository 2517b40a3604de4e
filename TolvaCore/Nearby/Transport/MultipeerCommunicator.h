#pragma once

#include "TolvaCore/Nearby/Files/FilePorts.h"
#include "TolvaCore/Nearby/Identity/DeviceIdentity.h"
#include "TolvaCore/Nearby/Trust/BouncerPorts.h"
#include "TolvaCore/Nearby/Trust/MessageKind.h"
#include "TolvaCore/Nearby/Trust/Multipeer.h"

#include "Platform/Nearby/OpeningTime.h"
#include "Platform/Nearby/PeerAddress.h"

#include <QByteArray>
#include <QSet>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Tolva::Nearby {
class TransportExecutor;
}

namespace Tolva::Multipeer {

// The one object that talks to nearby devices: it announces this device and finds others over DNS-SD,
// takes and opens TLS sessions with them, keeps the list of devices and sends control messages and data.
// Sessions, discovery results and the list itself live on the transport thread; the main thread sees a
// copy of the list, replaced as a whole, and gets every received message. Sending may be done from any
// thread: it is handed to the transport thread. Tells Handlers::listChanged on the main thread
// when the list changes by count or by device, in order.
class MultipeerCommunicator final : public FileCourier {
public:
    static constexpr quint16 defaultPort = 4243;

    struct Options {
        QString peerName;
        QString uuid;              // the sharing identifier; empty announces "nil"
        QString deviceType;
        quint16 port = defaultPort; // where sessions are taken; 0 lets the system choose
        bool useDiscovery = true;   // DNS-SD through the Avahi daemon
        // How long a connection may take to say hello, and a bulk connection to open.
        Nearby::OpeningTime connectTimeout{};
        // Where files sent over sessions land; called on the transport thread. None: the library
        // folder's ".tolva-received".
        std::function<std::optional<QString>()> stagingFolder{};
        // Bulk connections a device sending files here may open beside its session; 0 has its files
        // come over the session.
        int bulkConnections = 4;
        // Whether the device is paired or trusted, so that it may send messages of any size; until then, and
        // unless this side asked it for a library, a manifest or a picture, its messages are held to a file
        // chunk's size. Called on the transport thread; none: no device is.
        std::function<bool(const QString& fingerprint)> vouchedFor{};
    };
    // Main thread.
    struct Handlers {
        std::function<void(const Peer&, const QByteArray&)> received;
        // The device's last session ended: nothing more comes from it until it connects again.
        std::function<void(const Peer&)> disconnected;
        // A device left the list (gone from the network and no longer connected).
        std::function<void(const Peer&)> lost;
        // DNS-SD cannot be used; devices added by address are still reached.
        std::function<void(const QString& reason)> discoveryUnavailable;
        // A file sent over a session from a device files are taken from: begun, under way, and arrived
        // into staging (none when it did not arrive whole).
        std::function<void(const Peer&, const QString& name, quint64 size)> resourceStarted;
        std::function<void(const Peer&, const QString& name, quint64 received, quint64 size)> resourceProgressed;
        std::function<void(const Peer&, const QString& name, const std::optional<QString>& path)> resourceFinished;
        // A connection offered to carry files presented a certificate or token that did not hold: it was
        // closed unread. Its certificate's fingerprint.
        std::function<void(const QString& fingerprint)> bulkRefused;
        // Devices came onto or left the list; told before `lost` of those that left.
        std::function<void()> listChanged{};
    };

    MultipeerCommunicator(Nearby::DeviceIdentity identity, Options options, Handlers handlers);
    ~MultipeerCommunicator() override;

    MultipeerCommunicator(const MultipeerCommunicator&) = delete;
    MultipeerCommunicator& operator=(const MultipeerCommunicator&) = delete;

    // Listens, announces and browses; `done` gets the listening port, 0 when the port was taken (main queue).
    void start(std::function<void(quint16 port)> done = {});
    // Leaves every session, withdraws the announcement and empties the list.
    void stop();
    // With a new name or port: stop, then start again.
    void restart(Options options, std::function<void(quint16 port)> done = {});

    // A device on a network without DNS-SD: connected to at once; listed once its session says who it is.
    void addPeer(const Nearby::PeerAddress& address);
    // Ends the device's sessions; Observers::disconnected follows. Sending to it again connects anew.
    void disconnect(const Peer& peer);

    // Main thread.
    const std::vector<Peer>& discoveredPeers() const;
    std::optional<Peer> peer(const QString& fingerprint) const;
    const QString& fingerprint() const { return identity_.fingerprint; }

    // Any thread. A device without a session is connected to first; what is sent meanwhile waits, in order,
    // and is dropped when it cannot be reached.
    void send(MessageKind kind, const std::optional<QString>& argument, const Peer& peer);
    void send(MessageKind kind, const Peer& peer) override;
    void sendWith(MessageKind kind, const QString& argument, const Peer& peer) override;
    void sendData(QByteArray data, const Peer& peer) override;
    // A file as a resource named `name`, read as the session takes it; `done` (main queue) learns whether
    // it was read whole and handed to the session.
    void sendResource(const QString& path, const QString& name, const Peer& peer, std::function<void(bool sent)> done) override;
    // The only devices whose files are taken; files from any other are dropped unread.
    void acceptFilesFrom(QSet<QString> fingerprints) override;

private:
    class Transport;
    struct MainSide;

    void post(std::function<void(Transport&)> work);

    const Nearby::DeviceIdentity identity_;
    std::shared_ptr<MainSide> main_;
    std::unique_ptr<Nearby::TransportExecutor> executor_;
    std::shared_ptr<Transport> transport_; // made, used and ended on the transport thread
};

} // namespace Tolva::Multipeer
