/*
 * Calls from the application are posted to one transport executor, where Transport owns the
 * sessions, the directory of devices, the inbox for arriving files and the bulk connections. What
 * happens there goes back through toMain to the main queue, where MainSide holds the handlers and
 * a copy of the device list. A change in the directory is published as a whole new copy, and
 * MainSide works out from the old and new lists what to report. Both post and toMain hold their
 * target weakly, so work still queued when that side ends is dropped.
 */
#include "TolvaCore/Nearby/Transport/MultipeerCommunicator.h"

#include "TolvaCore/Nearby/Messages/TextMessage.h"
#include "TolvaCore/Import/ImportPaths.h"
#include "TolvaCore/Nearby/Messages/ResourceFrames.h"
#include "TolvaCore/Nearby/Transport/Announcement.h"
#include "TolvaCore/Nearby/Transport/BulkFrames.h"
#include "TolvaCore/Nearby/Transport/BulkTransfers.h"
#include "TolvaCore/Nearby/Transport/FileStream.h"
#include "TolvaCore/Nearby/Transport/PeerDirectory.h"
#include "TolvaCore/Nearby/Transport/PeerLinks.h"
#include "TolvaCore/Nearby/Transport/ResourceInbox.h"

#include "Platform/Nearby/AvahiDiscovery.h"
#include "Platform/Nearby/InstanceName.h"
#include "Platform/Nearby/TransportExecutor.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <algorithm>

namespace Tolva::Multipeer {
namespace {

// Requests whose answer may be large: the device asked may send it whatever its standing.
bool awaitsLargeAnswer(MessageKind kind)
{
    // A request left out of this list is still sent, but its answer counts as an ordinary message
    // unless the device is vouched for. A new kind that brings back a library, a manifest or a
    // picture therefore belongs here.
    switch (kind) {
    case MessageKind::browseLibraryRequest:
    case MessageKind::artworkImageRequest:
    case MessageKind::manifestRequest:
    case MessageKind::syncRequest:
    case MessageKind::restoreRequest:
    case MessageKind::restoreLibraryRequest:
    case MessageKind::restoreUserStateRequest:
    case MessageKind::subscribeRequest:
        return true;
    default:
        return false;
    }
}

} // namespace

// The main thread's copy of the list and the handlers it reports to.
struct MultipeerCommunicator::MainSide {
    // Any of these may be empty, so each is tested before it is called.
    Handlers handlers;
    std::vector<Peer> peers;

    // Devices are compared by fingerprint and position. Going from A, B to B tells listChanged and
    // then lost for A; going from A, B to B, A tells listChanged alone. A new name for the same
    // device is stored without any report.
    void replace(std::vector<Peer> next)
    {
        TOLVA_ASSERT_MAIN_THREAD();
        const auto sameDevice = [](const Peer& a, const Peer& b) { return a.fingerprint == b.fingerprint; };
        const bool changed = !std::ranges::equal(peers, next, sameDevice);
        // Collected before the swap below, which overwrites the old list.
        std::vector<Peer> gone;
        for (const Peer& old : peers) {
            if (std::ranges::none_of(next, [&](const Peer& p) { return sameDevice(p, old); }))
                gone.push_back(old);
        }
        // Swapped before any handler runs, so a handler that reads discoveredPeers already sees
        // the new list.
        peers = std::move(next);
        if (changed && handlers.listChanged)
            handlers.listChanged();
        for (const Peer& peer : gone) {
            if (handlers.lost)
                handlers.lost(peer);
        }
    }
};

// Everything on the transport thread: sessions, discovery and the list.
class MultipeerCommunicator::Transport {
public:
    // The inbox gets its events while the members after it do not exist yet; those events only
    // queue work for the main thread. The body then makes links_ before bulk_, whose ports send
    // through it. No session is opened here, which matters because the link events use bulk_
    // without a test.
    Transport(Nearby::TransportExecutor& executor, const Nearby::DeviceIdentity& identity, Options options,
              std::weak_ptr<MainSide> main)
        : executor_(executor), fingerprint_(identity.fingerprint), options_(std::move(options)), main_(std::move(main)),
          inbox_(stagingFolder(options_), inboxEvents(), [&executor](std::function<void()> work) { executor.post(std::move(work)); })
    {
        Nearby::PeerLinks::Events events;
        events.connected = [this](const Peer& peer, const std::optional<Nearby::PeerTarget>& target,
                                  const QHostAddress& address, quint16 port) {
            directory_.connected(peer, target, address.toString(), port);
            publish();
        };
        events.disconnected = [this](const Peer& peer) {
            // Queued before the publish below, so the main thread hears that the session ended
            // before it hears that the device left the list.
            toMain([peer](MainSide& side) {
                if (side.handlers.disconnected)
                    side.handlers.disconnected(peer);
            });
            inbox_.peerGone(peer);
            bulk_->peerGone(peer.fingerprint);
            // The allowance for a large answer ends with the session: after a reconnect the device
            // must be asked again, unless it is vouched for.
            awaitingLarge_.remove(peer.fingerprint);
            if (directory_.disconnected(peer))
                publish();
        };
        events.unreachable = [this](const Nearby::PeerTarget& target, Nearby::SessionError) {
            if (directory_.unreachable(target))
                publish();
        };
        events.received = [this](const Peer& peer, const QByteArray& message) {
            // File frames and bulk control messages are used up on this thread. Only what is left
            // crosses to the main thread, so the chunks of a large file do not queue there as
            // messages.
            if (isResourceFrame(message))
                return inbox_.receive(peer, message);
            if (isBulkFrame(message))
                return bulk_->control(peer.fingerprint, message);
            toMain([peer, message](MainSide& side) {
                if (side.handlers.received)
                    side.handlers.received(peer, message);
            });
        };
        events.bulk = [this](int descriptor, Nearby::OpeningSlots::Slot opening) { bulk_->accept(descriptor, std::move(opening)); };
        // Asked of options_ at each call, so options set by a restart count from then on. An empty
        // vouchedFor vouches for no device.
        events.largeMessages = [this](const Peer& peer) {
            return awaitingLarge_.contains(peer.fingerprint) || (options_.vouchedFor && options_.vouchedFor(peer.fingerprint));
        };
        const Nearby::TlsCredentials credentials{QSslCertificate(identity.certificatePem, QSsl::Pem),
                                                 QSslKey(identity.privateKeyPem, QSsl::Ec)};
        links_ = std::make_unique<Nearby::PeerLinks>(executor_, credentials, QByteArray(), std::move(events), options_.connectTimeout);
        bulk_ = std::make_unique<BulkTransfers>(executor_, credentials, options_.bulkConnections, options_.connectTimeout, bulkPorts());
    }

    ~Transport()
    {
        TOLVA_ASSERT_ON(executor_);
        // Its connections' threads may still hand messages to the links and the inbox: they go first.
        bulk_.reset();
    }

    // The name, port, discovery switch and vouchedFor are read from options_ when they are needed.
    // The staging folder and the number of bulk connections were handed over at construction and
    // are not changed here.
    void setOptions(Options options) { options_ = std::move(options); }

    quint16 start()
    {
        TOLVA_ASSERT_ON(executor_);
        // A listener that is already open is kept. Otherwise the wanted port is tried, and if it
        // is taken the system chooses one: with 4243 in use, listen(0) follows and start returns
        // whatever port that gave. When port 0 itself fails there is nothing further to try, and 0
        // is returned.
        if (links_->port() == 0 && !links_->listen(options_.port) && (options_.port == 0 || !links_->listen(0)))
            return 0;
        // The announcement carries the listening port, so it can be built only after listen has
        // succeeded.
        links_->setHello(encodeHello(announcement()));
        if (options_.useDiscovery) {
            // Made at the first start that wants discovery and kept through stop, so a later start
            // uses the same object again.
            if (!discovery_)
                discovery_ = std::make_unique<Nearby::AvahiDiscovery>(executor_, discoveryHandlers());
            discovery_->start(Nearby::instanceName(options_.peerName), links_->port(), discoveryRecord(announcement()));
        }
        // Addresses the directory still holds from addPeer are connected to again at each start,
        // since discovery may never find them.
        for (const Nearby::PeerTarget& target : directory_.addedAddresses())
            links_->connectTo(target);
        return links_->port();
    }

    void stop()
    {
        TOLVA_ASSERT_ON(executor_);
        if (discovery_)
            discovery_->stop();
        links_->closeAll();
        directory_.clear();
        // Sends the emptied list across, which makes MainSide report each device it still held as
        // lost.
        publish();
    }

    void addPeer(const Nearby::PeerAddress& address)
    {
        TOLVA_ASSERT_ON(executor_);
        links_->connectTo(directory_.addAddress(address));
    }

    void disconnect(const QString& fingerprint)
    {
        TOLVA_ASSERT_ON(executor_);
        links_->close(fingerprint);
    }

    void send(const QString& fingerprint, QByteArray message)
    {
        TOLVA_ASSERT_ON(executor_);
        // A fingerprint the directory has no target for is passed over silently: the message is
        // dropped and the caller is not told.
        if (const std::optional<Nearby::PeerTarget> target = directory_.target(fingerprint))
            links_->send(*target, std::move(message));
    }

    // The device was asked for something whose answer may be large.
    void awaitLarge(const QString& fingerprint)
    {
        TOLVA_ASSERT_ON(executor_);
        awaitingLarge_.insert(fingerprint);
    }

    void sendResource(const QString& fingerprint, const QString& path, const QString& name, std::function<void(bool)> done)
    {
        TOLVA_ASSERT_ON(executor_);
        const std::optional<Nearby::PeerTarget> target = directory_.target(fingerprint);
        // Goes into the stream, which reports when it is finished, and stays here for the case
        // where no stream is made. The caller's function is called without a test, so it must not
        // be empty.
        const auto report = [done = std::move(done)](bool sent) { VeskKitCore::onMainQueue([done, sent] { done(sent); }); };
        // The number is shared by all devices and starts at 1. It advances even when the file
        // cannot be opened, so gaps in it mean nothing.
        std::shared_ptr<FileStream> stream = target ? FileStream::open(path, name, ++resourceNumber_, report) : nullptr;
        if (!stream)
            return report(false);
        bulk_->send(fingerprint, std::move(stream));
    }

    void acceptFilesFrom(QSet<QString> fingerprints)
    {
        TOLVA_ASSERT_ON(executor_);
        // Takes its copy first, because the move on the next line gives the set away.
        bulk_->acceptFrom(fingerprints);
        inbox_.setSenders(std::move(fingerprints));
    }

private:
    // The default is worked out anew at each call, so a library folder set later is followed.
    // While there is no library folder there is no staging folder either.
    static std::function<std::optional<QString>()> stagingFolder(const Options& options)
    {
        if (options.stagingFolder)
            return options.stagingFolder;
        return []() -> std::optional<QString> {
            const std::optional<QString> library = ImportPaths::libraryFolder();
            return library ? std::optional(ImportPaths::stagingFolder(*library, ImportPaths::receivedName)) : std::nullopt;
        };
    }

    ResourceInbox::Events inboxEvents()
    {
        ResourceInbox::Events events;
        events.started = [this](const Peer& peer, const QString& name, quint64 size) {
            // Copies the arguments: they are references that may be gone by the time the main
            // thread runs this.
            toMain([=](MainSide& side) {
                if (side.handlers.resourceStarted)
                    side.handlers.resourceStarted(peer, name, size);
            });
        };
        events.progressed = [this](const Peer& peer, const QString& name, quint64 received, quint64 size) {
            toMain([=](MainSide& side) {
                if (side.handlers.resourceProgressed)
                    side.handlers.resourceProgressed(peer, name, received, size);
            });
        };
        events.finished = [this](const Peer& peer, const QString& name, const std::optional<QString>& path) {
            toMain([=](MainSide& side) {
                if (side.handlers.resourceFinished)
                    side.handlers.resourceFinished(peer, name, path);
            });
        };
        return events;
    }

    BulkTransfers::Ports bulkPorts()
    {
        BulkTransfers::Ports ports;
        ports.target = [this](const QString& fingerprint) { return directory_.target(fingerprint); };
        ports.sendMessage = [this](const Nearby::PeerTarget& target, QByteArray message) { links_->send(target, std::move(message)); };
        ports.sendStream = [this](const Nearby::PeerTarget& target, std::shared_ptr<Nearby::OutgoingStream> stream) {
            links_->send(target, std::move(stream));
        };
        // What came over a device's bulk connection counts only while its session lasts.
        ports.inbound.received = [this](const QString& fingerprint, const QByteArray& message) {
            if (const std::optional<Peer> peer = connectedPeer(fingerprint))
                inbox_.receive(*peer, message);
        };
        ports.inbound.ended = [this](const QString& fingerprint, const std::vector<quint64>& unfinished) {
            if (const std::optional<Peer> peer = connectedPeer(fingerprint))
                inbox_.cutOff(*peer, unfinished);
        };
        ports.inbound.refused = [this](const QString& presented) {
            qCWarning(Log::sync).noquote() << "A bulk connection was refused: its token or certificate did not hold" << presented;
            toMain([presented](MainSide& side) {
                if (side.handlers.bulkRefused)
                    side.handlers.bulkRefused(presented);
            });
        };
        return ports;
    }

    // Needs both a live session in links_ and an entry in directory_ to take the device's details
    // from. A device that is merely listed gives none, so what its bulk connection brings is
    // dropped.
    std::optional<Peer> connectedPeer(const QString& fingerprint) const
    {
        if (!links_->isConnected(fingerprint))
            return std::nullopt;
        for (const Peer& peer : directory_.peers()) {
            if (peer.fingerprint == fingerprint)
                return peer;
        }
        return std::nullopt;
    }

    Announcement announcement() const
    {
        return {Nearby::firstCharacters(options_.peerName, 62), options_.uuid, options_.deviceType, fingerprint_,
                links_->port()};
    }

    Nearby::ServiceDiscovery::Handlers discoveryHandlers()
    {
        Nearby::ServiceDiscovery::Handlers handlers;
        handlers.found = [this](const Nearby::FoundService& service) {
            // This device's own service can turn up while browsing. It is recognised by
            // fingerprint, since two devices may share a name, and the test comes first so that it
            // never enters the directory.
            if (service.txt.value(QStringLiteral("fingerprint")) != fingerprint_ && directory_.found(service))
                publish();
        };
        handlers.lost = [this](const QString& name) {
            if (directory_.lost(name))
                publish();
        };
        handlers.unavailable = [this](const QString& reason) {
            qCInfo(Log::sync).noquote() << "DNS-SD unavailable, only devices added by address are reached:" << reason;
            toMain([reason](MainSide& side) {
                if (side.handlers.discoveryUnavailable)
                    side.handlers.discoveryUnavailable(reason);
            });
        };
        return handlers;
    }

    void publish()
    {
        // The list is copied here, on the transport thread, so the main thread never reads the
        // directory while it changes.
        toMain([peers = directory_.peers()](MainSide& side) { side.replace(peers); });
    }

    void toMain(std::function<void(MainSide&)> work)
    {
        VeskKitCore::onMainQueue([main = main_, work = std::move(work)] {
            // Locking also keeps MainSide alive while the work runs, even if a handler destroys
            // the communicator.
            if (const std::shared_ptr<MainSide> side = main.lock())
                work(*side);
        });
    }

    Nearby::TransportExecutor& executor_;
    const QString fingerprint_;
    // Must stay above inbox_, whose initializer reads it: members are initialized in the order of
    // declaration, whatever the constructor's list says.
    Options options_;
    std::weak_ptr<MainSide> main_;
    PeerDirectory directory_;
    ResourceInbox inbox_;
    quint64 resourceNumber_ = 0;
    QSet<QString> awaitingLarge_; // devices asked for a large answer, while their session lasts
    std::unique_ptr<Nearby::PeerLinks> links_;
    std::unique_ptr<BulkTransfers> bulk_;
    // Declared after directory_ and so destroyed before it, as the discovery handlers use the
    // directory.
    std::unique_ptr<Nearby::ServiceDiscovery> discovery_;
};

MultipeerCommunicator::MultipeerCommunicator(Nearby::DeviceIdentity identity, Options options, Handlers handlers)
    : identity_(std::move(identity)),
      main_(std::make_shared<MainSide>(MainSide{std::move(handlers), {}})),
      executor_(std::make_unique<Nearby::TransportExecutor>(QStringLiteral("tolva.nearby.transport")))
{
    // Borrows options by reference and fills transport_, which post later reads without a lock, so
    // it relies on run returning only once the work is done.
    executor_->run([&] { transport_ = std::make_shared<Transport>(*executor_, identity_, std::move(options), main_); });
}

MultipeerCommunicator::~MultipeerCommunicator()
{
    // Destroyed on the executor because the destructor of Transport asserts that thread. Work
    // posted earlier but not yet run then finds its weak pointer expired.
    executor_->run([this] { transport_.reset(); });
}

// The strong reference taken inside lives only while the work runs on the transport thread, so it
// cannot carry the destruction of Transport to another thread.
void MultipeerCommunicator::post(std::function<void(Transport&)> work)
{
    executor_->post([weak = std::weak_ptr<Transport>(transport_), work = std::move(work)] {
        if (const std::shared_ptr<Transport> transport = weak.lock())
            work(*transport);
    });
}

// Gives done the port actually in use, which may differ from the wanted one, or 0 when no port
// could be opened.
void MultipeerCommunicator::start(std::function<void(quint16)> done)
{
    post([done = std::move(done)](Transport& transport) {
        const quint16 port = transport.start();
        if (done)
            VeskKitCore::onMainQueue([done, port] { done(port); });
    });
}

void MultipeerCommunicator::stop()
{
    post([](Transport& transport) { transport.stop(); });
}

void MultipeerCommunicator::restart(Options options, std::function<void(quint16)> done)
{
    // The new options go in between the stop and the start. The start is a separate task, so this
    // relies on the executor running work in the order it was posted.
    post([options = std::move(options)](Transport& transport) mutable {
        transport.stop();
        transport.setOptions(std::move(options));
    });
    start(std::move(done));
}

void MultipeerCommunicator::addPeer(const Nearby::PeerAddress& address)
{
    post([address](Transport& transport) { transport.addPeer(address); });
}

void MultipeerCommunicator::disconnect(const Peer& peer)
{
    post([fingerprint = peer.fingerprint](Transport& transport) { transport.disconnect(fingerprint); });
}

// The reference is to the live copy, which the next published list replaces; take a copy to keep a
// device beyond the current turn.
const std::vector<Peer>& MultipeerCommunicator::discoveredPeers() const
{
    TOLVA_ASSERT_MAIN_THREAD();
    return main_->peers;
}

std::optional<Peer> MultipeerCommunicator::peer(const QString& fingerprint) const
{
    TOLVA_ASSERT_MAIN_THREAD();
    for (const Peer& peer : main_->peers) {
        if (peer.fingerprint == fingerprint)
            return peer;
    }
    return std::nullopt;
}

void MultipeerCommunicator::send(MessageKind kind, const std::optional<QString>& argument, const Peer& peer)
{
    if (!awaitsLargeAnswer(kind))
        return sendData(TextMessage{kind, argument}.encoded(), peer);
    // The allowance is noted before the request leaves, in the same task, so even a quick answer
    // finds it in place. A browseLibraryRequest comes this way; stoppedBrowsingLibrary takes the
    // plain path above.
    post([fingerprint = peer.fingerprint, data = TextMessage{kind, argument}.encoded()](Transport& transport) mutable {
        transport.awaitLarge(fingerprint);
        transport.send(fingerprint, std::move(data));
    });
}

void MultipeerCommunicator::send(MessageKind kind, const Peer& peer)
{
    send(kind, std::nullopt, peer);
}

void MultipeerCommunicator::sendWith(MessageKind kind, const QString& argument, const Peer& peer)
{
    send(kind, argument, peer);
}

void MultipeerCommunicator::sendData(QByteArray data, const Peer& peer)
{
    post([fingerprint = peer.fingerprint, data = std::move(data)](Transport& transport) mutable {
        transport.send(fingerprint, std::move(data));
    });
}

} // namespace Tolva::Multipeer

namespace Tolva::Multipeer {

void MultipeerCommunicator::sendResource(const QString& path, const QString& name, const Peer& peer,
                                         std::function<void(bool)> done)
{
    // The file is first looked at on the transport thread, so one deleted between this call and
    // the task is reported through done as not sent.
    post([fingerprint = peer.fingerprint, path, name, done = std::move(done)](Transport& transport) mutable {
        transport.sendResource(fingerprint, path, name, std::move(done));
    });
}

void MultipeerCommunicator::acceptFilesFrom(QSet<QString> fingerprints)
{
    post([fingerprints = std::move(fingerprints)](Transport& transport) mutable { transport.acceptFilesFrom(std::move(fingerprints)); });
}

} // namespace Tolva::Multipeer
