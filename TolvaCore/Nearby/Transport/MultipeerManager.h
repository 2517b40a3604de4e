#pragma once

#include "TolvaCore/Library/Changes/LibraryEvents.h"
#include "TolvaCore/Nearby/Files/MultipeerFileWorker.h"
#include "TolvaCore/Nearby/Transport/MultipeerCommunicator.h"
#include "TolvaCore/Nearby/Transport/MultipeerWorker.h"
#include "TolvaCore/Nearby/NearbyEvents.h"
#include "TolvaCore/Nearby/Transport/ReceiveDispatch.h"
#include "TolvaCore/Nearby/Transport/SyncMessages.h"
#include "TolvaCore/Nearby/Transport/SyncSupport.h"
#include "TolvaCore/Nearby/Trust/BouncerPorts.h"

#include "VeskKitCore/Defaults/Defaults.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace Tolva::Multipeer {

class IdentifierList;
class MultipeerAuditLogger;
class MultipeerAuthorizationManager;
class MultipeerBouncer;
class MultipeerConsent;
class MultipeerFileSender;
class SessionManager;

// The one way the rest of the program reaches nearby devices. It owns the transport: the communicator,
// the trust parts (browsing sessions, audit log, authorisation, bouncer), the receive dispatch and the
// worker, and routes what devices send between them. Main thread (asserted), except what its parts say.
class MultipeerManager final : public ReceiveTargets, public std::enable_shared_from_this<MultipeerManager> {
public:
    struct Parts {
        Nearby::DeviceIdentity identity;
        MultipeerCommunicator::Options options;
        std::shared_ptr<IdentifierList> idList;
        std::weak_ptr<BouncerPrompts> prompts;
        std::shared_ptr<LocalLibrarySource> library;
        // The library's events, whose changes reach the device browsing it; none: it is sent as it was.
        LibraryEvents* libraryEvents = nullptr;
        // Files: where received ones go and how the device is kept awake meanwhile.
        std::shared_ptr<ReceivedFilesImporter> importer;
        std::function<KeepAwakeHold()> keepAwake;
        MultipeerFileDownloader::Folders folders;
        // The file of this library's song at a URL a device named; called off the main thread.
        std::function<std::optional<QString>(const QUrl&)> songFile;
        // The file server's address with its run's token while it runs; handed only to devices with the
        // download right.
        std::function<std::optional<QUrl>()> fileServerAddress;
        MultipeerFileWorker::Clock clock{};
        // What the manager and its parts tell; none: its own.
        std::shared_ptr<NearbyEvents> events;
        // Where artwork a device sent is kept for the screens; none: not kept.
        std::weak_ptr<ImageManager> images;
    };

    static std::shared_ptr<MultipeerManager> make(Parts parts);
    ~MultipeerManager() override;

    // What the nearby layer tells: pair requests answered, the browsed device lost, transfers and the sync
    // debug information.
    NearbyEvents& events() const { return *events_; }

    // Announces this device and looks for others; `done` gets the session port (0: none could be had).
    // From then on a new "Peer Name" restarts the transport under it, and "Enable Multipeer" turned off
    // or on stops or starts it.
    void startDiscovery(std::function<void(quint16 port)> done = {});
    void stopDiscovery();
    void addPeer(const Nearby::PeerAddress& address);
    // Ends this device's sessions with the device, as when it leaves: its browse, transfers and browsing
    // session end with them. It stays listed; anything sent to it later connects again.
    void disconnect(const Peer& peer);

    const std::vector<Peer>& discoveredPeers() const;
    Status status(const Peer& peer);
    // The user asks to pair with or trust a device, or to end its status: each shows the code to compare.
    void pair(const Peer& peer);
    void trust(const Peer& peer);
    // Trusts a device whose code this device's user has just compared in a question of its own.
    void trustConfirmed(const Peer& peer);
    void revoke(Status status, const Peer& peer);
    // The six digits both screens show for a device: the one asking to browse compares them too.
    QString pairingCode(const Peer& peer) const;

    // Opens a device's library: the payload arrives through the completion, or none (denied when refused);
    // then again each time the device's library changes while it is open here, and none when it goes.
    // Each browse gets a number of its own, so whoever began one can tell whether a later one took its place.
    std::uint64_t browseLibrary(const Peer& peer, MultipeerWorker::LibraryCompletion completion);
    void stopBrowsing();
    // Asks a device for its library once, apart from any browse: the completion gets the first library
    // it sends, or none (declined when refused), and the device is told this device left unless a browse
    // of it is open here by then. A browse begun or ended meanwhile changes nothing of this.
    void readLibraryOnce(const Peer& peer, MultipeerWorker::LibraryCompletion completion);
    bool isCurrentBrowse(std::uint64_t browse) const { return browsedPeer_ && browse == browses_; }
    const std::optional<Peer>& browsedPeer() const { return browsedPeer_; }
    const std::optional<Peer>& browsingPeer() const { return browsingPeer_; }
    // A device that does not answer manifests is not asked: the completion gets none at once.
    void requestManifest(const Peer& peer, MultipeerWorker::ManifestCompletion completion);
    // Artwork of the library being browsed; without one, nothing happens.
    void requestArtworkImage(const QUrl& url, MultipeerWorker::ImageCompletion completion);

    // Files of a device's library: without a device, of the browsed one, imported after the user's
    // confirmation; with one, streamed into the library as they come.
    void requestFiles(const QList<QUrl>& files, const std::optional<Peer>& peer = std::nullopt);
    // Offers this library's files to a device, which takes them or not.
    void offerFiles(const QList<QUrl>& files, const Peer& peer);
    // The user cancels the transfer under way.
    void cancelFileTransfer();
    MultipeerFileWorker& fileWorker() { return *fileWorker_; }
    MultipeerFileSender& fileSender() { return *fileSender_; }

    // What the synchroniser reports for the sync debug header; each change tells syncDebugInfoChanged
    // (a phase and its detail, one each).
    void updateLastSyncStatus(const std::optional<QString>& status);
    void updateSyncPhase(const QString& phase, const std::optional<QString>& detail);
    SyncDebugInfo syncDebugInfo() const;
    // Library synchronisation's half of the messages; held weakly.
    void setSyncMessages(std::weak_ptr<SyncMessages> sync) { sync_ = std::move(sync); }
    // A control message to a device, connecting it first when needed.
    void send(MessageKind kind, const Peer& peer, const std::optional<QString>& argument = std::nullopt);
    // A frame to a device already connected.
    void sendData(const QByteArray& frame, const Peer& peer);
    // A question to this device's user about a device.
    void ask(AlertDefinition alert);

    MultipeerAuditLogger& auditLogger() { return *auditLogger_; }
    MultipeerAuthorizationManager& authorization() { return *auth_; }

    // What the dispatch hands on.
    void frame(const Peer& peer, MessageClass kind, const QByteArray& bytes) override;
    void image(const Peer& peer, const QUrl& url, const QByteArray& bytes) override;
    void artworkRequested(const Peer& peer, const QUrl& url) override;
    void downloadURLRequested(const Peer& peer) override;
    void stoppedBrowsing(const Peer& peer) override;
    void message(const Peer& peer, const TextMessage& message) override;

private:
    explicit MultipeerManager(Parts parts);
    void wire(const Parts& parts);
    void peerDisconnected(const Peer& peer);
    // Questions about a device that went would be answered to no one: they close.
    void dismissPrompts(const Peer& peer);
    void settingChanged(const VeskKitCore::Defaults::Key& key);
    // This library changed: the device browsing it gets it again, once the changes settle.
    void libraryChanged();
    void resendLibraryWhenSettled(std::chrono::steady_clock::duration wait);
    // Gone from the list: its library can no longer be browsed.
    void peerLost(const Peer& peer);
    // A connection offered to carry files did not hold its token or certificate: audited as a refused identity.
    void bulkRefused(const QString& fingerprint);
    void startSharingLibrary(const Peer& peer);
    // A run merges the likes and plays of the library it is sent: only a device kept in step gets them.
    bool sharesUserStateWith(const Peer& peer);
    void fileMessage(const Peer& peer, const TextMessage& message);

    std::shared_ptr<NearbyEvents> events_;
    std::shared_ptr<SessionManager> sessions_;
    std::shared_ptr<MultipeerAuditLogger> auditLogger_;
    std::shared_ptr<MultipeerAuthorizationManager> auth_;
    std::shared_ptr<MultipeerCommunicator> comms_;
    std::shared_ptr<MultipeerBouncer> bouncer_;
    std::shared_ptr<MultipeerConsent> consent_;
    std::unique_ptr<ReceiveDispatch> dispatch_;
    std::unique_ptr<MultipeerWorker> worker_;
    std::shared_ptr<MultipeerFileWorker> fileWorker_;
    std::shared_ptr<MultipeerFileSender> fileSender_;
    std::function<std::optional<QUrl>()> fileServerAddress_;
    std::weak_ptr<BouncerPrompts> prompts_;
    QString localFingerprint_;
    MultipeerCommunicator::Options options_;
    bool discovering_ = false;
    QObject settings_; // the context of the settings' following
    // The context of the connection to the library's changes, which ends with the manager.
    QObject libraryChanges_;
    QObject standings_; // the context of the standings' connection
    bool libraryResendPending_ = false;
    std::chrono::steady_clock::time_point lastLibraryChange_;
    static constexpr std::chrono::seconds librarySettle{1};
    std::optional<Peer> browsedPeer_;  // whose library this device has open
    std::uint64_t browses_ = 0;        // the number of the latest browse
    std::optional<Peer> browsingPeer_; // who has this device's library open
    std::weak_ptr<SyncMessages> sync_;
    std::optional<QString> lastSyncStatus_;
    QString syncPhase_ = QStringLiteral("idle");
    std::optional<QString> phaseDetail_;
};

} // namespace Tolva::Multipeer
