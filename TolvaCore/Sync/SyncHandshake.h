#pragma once

#include "TolvaCore/Nearby/Transport/SyncMessages.h"
#include "TolvaCore/Sync/SyncProfile.h"

#include <QSet>

#include <functional>
#include <memory>

namespace Tolva::Sync {

class LibrarySynchronizer;
class PeerRestoreLink;
class SyncPeerLink;
class SyncProfileStorage;

// The messages two devices exchange to start a sync, and this device's "sync now". Every message is
// judged by the sender's right first (paired and not blocked), then by the profile this device keeps
// for it; answers this device did not ask for are dropped. Which device runs: the one that receives
// the other's songs (the partner source of a one-way profile is pulled from; when this device is the
// source, it asks the partner, whose acceptance makes it pull); a two-way run is made by one side,
// which fetches and pushes. Main thread.
class SyncHandshake final : public Multipeer::SyncMessages {
public:
    struct Parts {
        std::shared_ptr<SyncPeerLink> link;
        std::shared_ptr<SyncProfileStorage> profiles;
        std::shared_ptr<LibrarySynchronizer> synchronizer;
        // This device's sharing identifier; empty while it has none.
        std::function<QString()> sharingIdentifier;
        // Restore and subscribe messages and frames are handed on to it.
        std::shared_ptr<PeerRestoreLink> restore;
    };

    enum class SyncNow {
        // This device runs the sync now.
        running,
        // The partner was asked to run it (this device is the source).
        asked,
        noProfile,
        notPaired,
        busy,
    };

    explicit SyncHandshake(Parts parts);

    SyncNow syncNow(const Multipeer::Peer& peer);
    // Stores the profile and sends it to the device it names, which keeps it mirrored.
    void shareProfile(const SyncProfile& profile, const Multipeer::Peer& peer);

    bool syncMessage(const Multipeer::Peer& peer, const Multipeer::TextMessage& message) override;
    bool acceptsSyncPush(const Multipeer::Peer& peer) override;
    // Paired and with a profile kept for it.
    bool syncsWith(const Multipeer::Peer& peer) override;
    bool syncFrame(const Multipeer::Peer& peer, Multipeer::MessageClass kind, const QByteArray& bytes) override;
    void peerDisconnected(const Multipeer::Peer& peer) override;

private:
    void profileReceived(const Multipeer::Peer& peer, const std::optional<QString>& argument);
    void syncRequested(const Multipeer::Peer& peer);
    void syncAccepted(const Multipeer::Peer& peer);
    void syncDeclined(const Multipeer::Peer& peer);
    void pull(const Multipeer::Peer& peer, const SyncProfile& profile);
    bool isSource(const SyncProfile& profile) const;

    Parts parts_;
    QSet<QString> asked_; // fingerprints of devices this one sent syncRequest to
};

} // namespace Tolva::Sync
