#pragma once

#include "TolvaCore/Nearby/Transport/SyncSupport.h"
#include "TolvaCore/Nearby/Trust/Multipeer.h"
#include "TolvaCore/Sync/SyncProfile.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace Tolva {

namespace Multipeer {
class NearbyEvents;
}
namespace Sync {
class SyncProfileEvents;
}

// What the sync screens read and do through the nearby subsystem and the sync profiles. Devices are
// known by their certificate's fingerprint. Main thread; nothing here waits on a device.
class SyncScreenLink {
public:
    // This library as a setup screen shows it.
    struct LocalLibrary {
        QStringList playlists; // named ones, in order
        qint64 songCount = 0;
        QString deviceType; // this computer's, as devices are told it
    };
    // A device's library as a setup screen shows it.
    struct PeerLibrary {
        QStringList playlists; // named ones, in order
        qint64 songCount = 0;   // the visible ones
    };

    virtual ~SyncScreenLink() = default;

    // The devices the nearby subsystem reports now.
    virtual std::vector<Multipeer::Peer> peers() const = 0;
    virtual Multipeer::Status status(const Multipeer::Peer& peer) = 0;
    // The six digits both screens show while two devices pair.
    virtual QString pairingCode(const Multipeer::Peer& peer) const = 0;
    // Asks this user to agree with the code, then the device; the answer arrives as the nearby events'
    // pairRequestResolved.
    virtual void pair(const Multipeer::Peer& peer) = 0;
    virtual std::optional<Sync::SyncProfile> storedProfile(const QString& peerUUID) const = 0;
    // Stores the profile and sends it to the device; a mirror of the device is kept only once the user
    // agreed to what it trashes here. `done` learns whether it was kept.
    virtual void commit(const Multipeer::Peer& peer, const Sync::SyncProfile& profile,
                        std::function<void(bool kept)> done) = 0;
    // Starts a sync with the device, or asks it to; a refusal reaches the window's notices.
    virtual void syncNow(const Multipeer::Peer& peer) = 0;
    virtual Multipeer::SyncDebugInfo snapshot() const = 0;
    // Ends this device's sessions with the device; it stays listed.
    virtual void disconnect(const Multipeer::Peer& peer) = 0;
    // This device's sharing identifier (empty while it has none) and the name it shows devices.
    virtual QString sharingIdentifier() const = 0;
    virtual QString deviceName() const = 0;
    // Read off the main thread; `done` runs on it.
    virtual void readLocal(std::function<void(LocalLibrary)> done) = 0;
    // Asks the device for its library, read off the main thread; `done` runs once on it, with none when
    // the device refused, went or sent what cannot be read.
    virtual void readPeer(const Multipeer::Peer& peer, std::function<void(std::optional<PeerLibrary>)> done) = 0;

    // What the nearby subsystem tells: pairings answered, the sync debug information changed. It outlives
    // the screens; none: nothing is told.
    virtual Multipeer::NearbyEvents* events() const { return nullptr; }
    // The stored profiles changed; outlives the screens; none: nothing is told.
    virtual Sync::SyncProfileEvents* profileEvents() const { return nullptr; }

    // The device of that fingerprint among those reported.
    std::optional<Multipeer::Peer> peer(const QString& fingerprint) const;
};

} // namespace Tolva
