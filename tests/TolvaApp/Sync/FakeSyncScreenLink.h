/*
 * Lets a test play the devices around the sync screens without any network. The test fills plain
 * fields that the getters hand back, and looks afterwards at the lists in which requests were
 * recorded. Commits and library reads answer inside the call by default; with their hold flag set,
 * the callback is parked until the test releases it, so the state in between can be checked. A
 * kept profile goes into the same store that later lookups read.
 */
#pragma once

#include "Tolva/Sync/SyncScreenLink.h"

#include "TolvaCore/Nearby/NearbyEvents.h"
#include "TolvaCore/Sync/SyncProfileEvents.h"

#include <QHash>
#include <QVariantMap>

namespace SyncScreenTests {

// The nearby subsystem as the sync screens see it: devices listed at will, a store of profiles, and
// every request recorded. A commit is kept at once unless `holdCommits`, when it waits for `finishCommit`.
class FakeSyncScreenLink final : public Tolva::SyncScreenLink {
public:
    std::vector<Tolva::Multipeer::Peer> listed;
    // A fingerprint without an entry here reads as `none`, so a test lists just the devices whose
    // status matters.
    QHash<QString, Tolva::Multipeer::Status> statuses; // by fingerprint
    QHash<QString, Tolva::Sync::SyncProfile> stored;   // by peer uuid
    std::vector<QString> pairRequests;                 // fingerprints
    // Holds kept profiles alone: one still held back, or finished with false, does not appear
    // here.
    std::vector<Tolva::Sync::SyncProfile> commits;
    std::vector<QString> syncRequests; // fingerprints
    std::vector<QString> disconnects;  // fingerprints
    Tolva::Multipeer::SyncDebugInfo info;
    QString localId = QStringLiteral("LOCAL-ID");
    LocalLibrary local;
    // The device's library: answered at once, or held until `answerPeer` while `holdPeer`.
    std::optional<PeerLibrary> remote;
    bool holdPeer = false;
    std::vector<QString> peerReads; // fingerprints
    // There is one slot, so a second held read replaces the callback of the first.
    std::function<void(std::optional<PeerLibrary>)> pendingPeer;
    bool holdCommits = false;
    std::function<void(bool)> pendingCommit;

    std::vector<Tolva::Multipeer::Peer> peers() const override { return listed; }
    Tolva::Multipeer::Status status(const Tolva::Multipeer::Peer& peer) override
    {
        return statuses.value(peer.fingerprint, Tolva::Multipeer::Status::none);
    }
    QString pairingCode(const Tolva::Multipeer::Peer&) const override { return QStringLiteral("482913"); }
    void pair(const Tolva::Multipeer::Peer& peer) override { pairRequests.push_back(peer.fingerprint); }
    std::optional<Tolva::Sync::SyncProfile> storedProfile(const QString& peerUUID) const override
    {
        return stored.contains(peerUUID) ? std::optional(stored.value(peerUUID)) : std::nullopt;
    }
    void commit(const Tolva::Multipeer::Peer&, const Tolva::Sync::SyncProfile& profile,
                std::function<void(bool)> done) override
    {
        if (holdCommits) {
            // The profile and the callback are copied because the caller's reference may be gone
            // by the time the commit is finished. The fake itself is captured by pointer and must
            // outlive the pending commit.
            pendingCommit = [this, profile, done](bool kept) {
                if (kept)
                    keep(profile);
                done(kept);
            };
            return;
        }
        keep(profile);
        done(true);
    }
    void finishCommit(bool kept)
    {
        // The slot is emptied before the callback runs, so a callback that commits again can park
        // a new one without it being wiped. With nothing pending the call does nothing.
        auto pending = std::move(pendingCommit);
        pendingCommit = nullptr;
        if (pending)
            pending(kept);
    }
    void syncNow(const Tolva::Multipeer::Peer& peer) override { syncRequests.push_back(peer.fingerprint); }
    Tolva::Multipeer::SyncDebugInfo snapshot() const override { return info; }
    void disconnect(const Tolva::Multipeer::Peer& peer) override { disconnects.push_back(peer.fingerprint); }
    QString sharingIdentifier() const override { return localId; }
    QString deviceName() const override { return QStringLiteral("Desk"); }
    void readLocal(std::function<void(LocalLibrary)> done) override { done(local); }
    void readPeer(const Tolva::Multipeer::Peer& peer, std::function<void(std::optional<PeerLibrary>)> done) override
    {
        peerReads.push_back(peer.fingerprint);
        if (holdPeer)
            pendingPeer = std::move(done);
        else
            done(remote);
    }
    void answerPeer(std::optional<PeerLibrary> library)
    {
        // Emptied first for the same reason as in `finishCommit`: the answer may lead straight to
        // another read.
        auto pending = std::exchange(pendingPeer, nullptr);
        if (pending)
            pending(std::move(library));
    }
    Tolva::Multipeer::NearbyEvents* events() const override { return &nearby; }
    Tolva::Sync::SyncProfileEvents* profileEvents() const override { return &profiles; }

    // Mutable because the const accessors hand out non-const pointers to these members.
    mutable Tolva::Multipeer::NearbyEvents nearby; // what the screens are told
    mutable Tolva::Sync::SyncProfileEvents profiles;

private:
    void keep(const Tolva::Sync::SyncProfile& profile)
    {
        // Stored before `done` is called, so a callback that looks the profile up already finds
        // it.
        commits.push_back(profile);
        stored.insert(profile.peerUUID, profile);
    }
};

inline Tolva::Multipeer::Peer device(const QString& name, const QString& fingerprint)
{
    Tolva::Multipeer::Peer peer;
    peer.displayName = name;
    // The uuid is derived from the fingerprint yet differs from it, so mixing up the two keys
    // shows: `fp` gives `fp-uuid`, which is the key for `stored`, while `statuses` uses `fp`.
    peer.uuid = fingerprint + QStringLiteral("-uuid");
    peer.fingerprint = fingerprint;
    peer.deviceType = QStringLiteral("Laptop");
    return peer;
}

} // namespace SyncScreenTests
