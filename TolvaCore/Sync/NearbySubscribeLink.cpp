/*
 * Passes subscription calls on to the nearby-device manager, its file worker and the restore link,
 * locking the weak pointer for the length of one call. With the target gone, queries return an
 * empty value, requests that carry a callback are answered at once with a refusal, and the
 * remaining calls do nothing.
 */
#include "TolvaCore/Sync/NearbySubscribeLink.h"

#include "TolvaCore/Nearby/Transport/MultipeerManager.h"
#include "TolvaCore/Sync/PeerRestoreLink.h"

namespace Tolva::Sync {

using Multipeer::Peer;

NearbySubscribeLink::NearbySubscribeLink(std::weak_ptr<Multipeer::MultipeerManager> manager,
                                         std::weak_ptr<PeerRestoreLink> restore)
    : manager_(std::move(manager)), restore_(std::move(restore))
{ }

std::vector<Peer> NearbySubscribeLink::discoveredPeers()
{
    const auto manager = manager_.lock();
    return manager ? manager->discoveredPeers() : std::vector<Peer>();
}

Multipeer::Status NearbySubscribeLink::status(const Peer& peer)
{
    const auto manager = manager_.lock();
    return manager ? manager->status(peer) : Multipeer::Status::none;
}

void NearbySubscribeLink::trust(const Peer& peer)
{
    if (const auto manager = manager_.lock())
        manager->trust(peer);
}

void NearbySubscribeLink::requestSubscribe(const Peer& peer, std::function<void(bool)> done)
{
    // Without the restore link, `done` runs inside this call, so the caller must be ready for the
    // answer before requestSubscribe returns.
    if (const auto restore = restore_.lock())
        restore->requestSubscribe(peer, std::move(done));
    else
        done(false);
}

void NearbySubscribeLink::requestManifest(const Peer& peer, ManifestDone done)
{
    if (const auto manager = manager_.lock())
        manager->requestManifest(peer, std::move(done));
    else
        done(std::nullopt);
}

int NearbySubscribeLink::filesExpected()
{
    const auto manager = manager_.lock();
    return manager ? manager->fileWorker().filesExpected() : 0;
}

void NearbySubscribeLink::requestFiles(const QList<QUrl>& files, const Peer& peer, const QString& sourceKey)
{
    const auto manager = manager_.lock();
    if (!manager)
        return;
    // The source key is state of the file worker, not part of the request, so it is set first to
    // be in place when the request goes out; endStreaming clears it.
    manager->fileWorker().setStreamingSourceKey(sourceKey);
    manager->requestFiles(files, peer);
}

void NearbySubscribeLink::endStreaming()
{
    if (const auto manager = manager_.lock())
        manager->fileWorker().setStreamingSourceKey(std::nullopt);
}

void NearbySubscribeLink::cancelReceive()
{
    if (const auto manager = manager_.lock())
        manager->fileWorker().cancelReceive(true);
}

} // namespace Tolva::Sync
