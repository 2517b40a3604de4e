#pragma once

#include "TolvaCore/Sync/SubscribeSessions.h"

#include <memory>

namespace Tolva::Multipeer {
class MultipeerManager;
}

namespace Tolva::Sync {

class PeerRestoreLink;

// The nearby-device manager as subscriptions reach it: its devices and their trust, the subscribe request
// through the restore link, the manifest request and the file worker's streamed transfers. Holds both
// weakly: with the transport gone, nothing is found and nothing is asked. Main thread.
class NearbySubscribeLink final : public SubscribeLink {
public:
    NearbySubscribeLink(std::weak_ptr<Multipeer::MultipeerManager> manager, std::weak_ptr<PeerRestoreLink> restore);

    std::vector<Multipeer::Peer> discoveredPeers() override;
    Multipeer::Status status(const Multipeer::Peer& peer) override;
    void trust(const Multipeer::Peer& peer) override;
    void requestSubscribe(const Multipeer::Peer& peer, std::function<void(bool granted)> done) override;
    void requestManifest(const Multipeer::Peer& peer, ManifestDone done) override;
    int filesExpected() override;
    void requestFiles(const QList<QUrl>& files, const Multipeer::Peer& peer, const QString& sourceKey) override;
    void endStreaming() override;
    void cancelReceive() override;

private:
    std::weak_ptr<Multipeer::MultipeerManager> manager_;
    std::weak_ptr<PeerRestoreLink> restore_;
};

} // namespace Tolva::Sync
