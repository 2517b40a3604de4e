#pragma once

#include "Tolva/Nearby/PeerSyncMenu.h"
#include "Tolva/Sync/SyncScreenLink.h"

#include <memory>

namespace Tolva {

class Library;
struct LibraryWirePayload;
namespace Multipeer {
class MultipeerManager;
}

// The sync screens' link over the running nearby manager and the sync parts, each asked for when used
// since nearby sharing starts and stops while the program runs. Without them the screens see no
// devices and store nothing. Main thread.
class NearbySyncScreenLink final : public SyncScreenLink {
public:
    struct Parts {
        std::function<std::shared_ptr<Multipeer::MultipeerManager>()> manager;
        std::function<PeerSyncMenu::Parts()> sync;
        std::weak_ptr<Library> library;
        std::function<void(std::function<void()>)> inBackground; // none: the thread pool
        Multipeer::NearbyEvents* events = nullptr; // outlives the link
        Sync::SyncProfileEvents* profileEvents = nullptr; // outlives the link
    };

    explicit NearbySyncScreenLink(Parts parts) : parts_(std::move(parts)) { }

    std::vector<Multipeer::Peer> peers() const override;
    Multipeer::Status status(const Multipeer::Peer& peer) override;
    QString pairingCode(const Multipeer::Peer& peer) const override;
    void pair(const Multipeer::Peer& peer) override;
    std::optional<Sync::SyncProfile> storedProfile(const QString& peerUUID) const override;
    void commit(const Multipeer::Peer& peer, const Sync::SyncProfile& profile,
                std::function<void(bool kept)> done) override;
    void syncNow(const Multipeer::Peer& peer) override;
    Multipeer::SyncDebugInfo snapshot() const override;
    void disconnect(const Multipeer::Peer& peer) override;
    QString sharingIdentifier() const override;
    QString deviceName() const override;
    void readLocal(std::function<void(LocalLibrary)> done) override;
    void readPeer(const Multipeer::Peer& peer, std::function<void(std::optional<PeerLibrary>)> done) override;
    Multipeer::NearbyEvents* events() const override { return parts_.events; }
    Sync::SyncProfileEvents* profileEvents() const override { return parts_.profileEvents; }

private:
    std::shared_ptr<Multipeer::MultipeerManager> manager() const;

    Parts parts_;
};

// What a setup screen shows of a library a device sent: its named playlists but the built-in lists, which
// are never synchronised, and its visible songs.
SyncScreenLink::PeerLibrary setupPeerLibrary(const LibraryWirePayload& library);

} // namespace Tolva
