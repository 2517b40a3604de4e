/*
 * Answers the sync screens' questions about nearby devices by passing them to the manager and the
 * sync parts, which it fetches anew for each call and never stores. When one is not there, queries
 * give empty values and actions do nothing or report failure. The two library reads are
 * asynchronous: they decode or collect in the background and deliver on the main queue. Their
 * closures capture what they need by value instead of the link, so a read under way does not
 * depend on the link staying alive.
 */
#include "Tolva/Sync/NearbySyncScreenLink.h"

#include "TolvaCore/Foundation/SharedContainerDefaults.h"
#include "TolvaCore/Library/Export/LibraryWirePayload.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Nearby/Transport/MultipeerManager.h"
#include "TolvaCore/Nearby/Transport/PeerName.h"
#include "TolvaCore/Nearby/Trust/PeerMenu.h"
#include "TolvaCore/Sync/SyncProfileStorage.h"
#include "TolvaKernel/Sync/SyncJson.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <algorithm>
#include <utility>

namespace Tolva {

std::optional<Multipeer::Peer> SyncScreenLink::peer(const QString& fingerprint) const
{
    // Without this check an empty fingerprint would match a device that reports none.
    if (fingerprint.isEmpty())
        return std::nullopt;
    const std::vector<Multipeer::Peer> reported = peers();
    const auto found =
        std::ranges::find_if(reported, [&](const Multipeer::Peer& p) { return p.fingerprint == fingerprint; });
    // The device is copied out because the list it was found in is local to this call.
    return found == reported.end() ? std::nullopt : std::optional<Multipeer::Peer>(*found);
}

std::shared_ptr<Multipeer::MultipeerManager> NearbySyncScreenLink::manager() const
{
    // The source function may itself be unset, which counts as no manager running.
    return parts_.manager ? parts_.manager() : nullptr;
}

std::vector<Multipeer::Peer> NearbySyncScreenLink::peers() const
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Holding the shared pointer keeps the manager alive until the call is over, even if sharing
    // stops elsewhere meanwhile.
    const auto running = manager();
    return running ? running->discoveredPeers() : std::vector<Multipeer::Peer>{};
}

Multipeer::Status NearbySyncScreenLink::status(const Multipeer::Peer& peer)
{
    const auto running = manager();
    return running ? running->status(peer) : Multipeer::Status::none;
}

QString NearbySyncScreenLink::pairingCode(const Multipeer::Peer& peer) const
{
    const auto running = manager();
    return running ? running->pairingCode(peer) : QString();
}

void NearbySyncScreenLink::pair(const Multipeer::Peer& peer)
{
    if (const auto running = manager())
        running->pair(peer);
}

std::optional<Sync::SyncProfile> NearbySyncScreenLink::storedProfile(const QString& peerUUID) const
{
    // lock() turns the weak reference into a shared one, so the storage outlives the temporary
    // parts it was read from.
    const auto profiles = parts_.sync ? parts_.sync().profiles.lock() : nullptr;
    return profiles ? profiles->profileFor(peerUUID) : std::nullopt;
}

void NearbySyncScreenLink::commit(const Multipeer::Peer& peer, const Sync::SyncProfile& profile,
                                  std::function<void(bool kept)> done)
{
    // Both early exits call `done` before commit returns, so a caller must be ready for an answer
    // inside its own call.
    if (!parts_.sync)
        return done(false);
    // Fetched once, so the parts checked below are the same ones the commit then uses.
    const PeerSyncMenu::Parts sync = parts_.sync();
    if (sync.profiles.expired() || sync.synchronizer.expired())
        return done(false);
    PeerSyncMenu::commit(peer, profile, sync, std::move(done));
}

void NearbySyncScreenLink::syncNow(const Multipeer::Peer& peer)
{
    if (parts_.sync)
        PeerSyncMenu::syncNow(peer, parts_.sync());
}

Multipeer::SyncDebugInfo NearbySyncScreenLink::snapshot() const
{
    const auto running = manager();
    Multipeer::SyncDebugInfo info = running ? running->syncDebugInfo() : Multipeer::SyncDebugInfo{};
    const std::optional<Sync::SyncProfile> profile = info.peerUUID ? storedProfile(*info.peerUUID) : std::nullopt;
    // The stored baseline replaces the count only when there is one; otherwise the manager's own
    // value stands.
    if (profile && profile->syncBaseline)
        info.baselineSongCount = profile->syncBaseline->size();
    return info;
}

void NearbySyncScreenLink::disconnect(const Multipeer::Peer& peer)
{
    if (const auto running = manager())
        running->disconnect(peer);
}

QString NearbySyncScreenLink::sharingIdentifier() const
{
    return VeskKitCore::Defaults::stringFor(SharedContainerDefaults::sharingIdentifier()).value_or(QString());
}

QString NearbySyncScreenLink::deviceName() const { return Multipeer::PeerName::current(); }

void NearbySyncScreenLink::readLocal(std::function<void(LocalLibrary)> done)
{
    // The library is captured weakly: a queued read does not keep it alive. The lambda is mutable
    // so that `done` can be moved on to the main queue.
    auto read = [library = parts_.library, done = std::move(done)]() mutable {
        LocalLibrary local;
        local.deviceType = Multipeer::localDeviceType();
        // If the library has gone, `done` is still called, with the device type filled in but no
        // playlists.
        if (const auto living = library.lock()) {
            // The built-in lists are never synchronised: they are not offered.
            for (const PlaylistPtr& playlist : living->playlists()) {
                const std::optional<QString> name = playlist ? playlist->name() : std::nullopt;
                // Null playlists and those without a name are passed over, since the screens list
                // playlists by name.
                if (name && !name->isEmpty() && !Multipeer::isBuiltInListName(*name))
                    local.playlists << *name;
            }
            local.songCount = static_cast<qint64>(living->songs().size());
        }
        VeskKitCore::onMainQueue([done = std::move(done), local = std::move(local)] { done(local); });
    };
    if (parts_.inBackground)
        parts_.inBackground(std::move(read));
    else
        VeskKitCore::inBackground(std::move(read));
}

void NearbySyncScreenLink::readPeer(const Multipeer::Peer& peer, std::function<void(std::optional<PeerLibrary>)> done)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const auto running = manager();
    // Even this immediate answer goes through the main queue, so `done` is not run from inside the
    // readPeer call.
    if (!running)
        return VeskKitCore::onMainQueue([done = std::move(done)] { done(std::nullopt); });
    // Takes the runner by value because the payload may arrive after the link has gone.
    auto decode = [runner = parts_.inBackground](QByteArray bytes, std::function<void(std::optional<PeerLibrary>)> reply) {
        auto work = [bytes = std::move(bytes), reply = std::move(reply)] {
            std::optional<PeerLibrary> library;
            try {
                // A payload that fails to decode leaves `library` empty; the reply below is sent
                // either way, so the screen gets an answer.
                library = setupPeerLibrary(LibraryWirePayload::decode(bytes));
            } catch (const SyncDecodingError& error) {
                qCWarning(Log::sync) << "A nearby device's library cannot be read for its playlists:" << error.what();
            }
            VeskKitCore::onMainQueue([reply = std::move(reply), library = std::move(library)] { reply(library); });
        };
        if (runner)
            runner(std::move(work));
        else
            VeskKitCore::inBackground(std::move(work));
    };
    // A read of its own: a browse of the device's library page, open before or after, goes on untouched.
    running->readLibraryOnce(peer, [decode = std::move(decode), done = std::move(done)](
                                       std::optional<QByteArray> payload, Multipeer::MultipeerWorker::Refusal refusal) {
        // A refusal and a missing payload look the same to the caller: both arrive as an empty
        // optional.
        if (refusal != Multipeer::MultipeerWorker::Refusal::none || !payload)
            return VeskKitCore::onMainQueue([done] { done(std::nullopt); });
        decode(std::move(*payload), done);
    });
}

SyncScreenLink::PeerLibrary setupPeerLibrary(const LibraryWirePayload& library)
{
    SyncScreenLink::PeerLibrary read;
    for (const PlaylistWireEntry& playlist : library.playlists) {
        // The same name rule as in readLocal, so both devices' lists offer the same kind of
        // playlists.
        if (!playlist.name.isEmpty() && !Multipeer::isBuiltInListName(playlist.name))
            read.playlists << playlist.name;
    }
    // Songs come grouped in sections, so the count is summed over them: sections of 3 and 2 songs
    // with one hidden add 2 and 2, or 3 and 1, which is 4 in all.
    for (const std::vector<SongWireEntry>& section : library.sortedSongs)
        read.songCount += std::ranges::count_if(section, [](const SongWireEntry& song) { return !song.isHidden; });
    return read;
}

} // namespace Tolva
