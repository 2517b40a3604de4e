#pragma once

#include "TolvaCore/Nearby/Transport/PeerLinks.h"
#include "TolvaCore/Nearby/Trust/Multipeer.h"

#include "Platform/Nearby/PeerAddress.h"
#include "Platform/Nearby/ServiceDiscovery.h"

#include <optional>
#include <vector>

namespace Tolva::Multipeer {

// The nearby devices this one knows of, one per certificate, in order of first sight: those announced
// on DNS-SD, those the user added by address, and those that opened a session here. A device stays
// while it is announced, added or connected; one that cannot be reached where it said it is goes.
// Transport thread only (its owner asserts it).
class PeerDirectory {
public:
    struct Entry {
        Peer peer;
        Nearby::PeerTarget target;
        QString serviceName;      // its DNS-SD instance; empty when not announced
        bool addedByUser = false;
        bool connected = false;
    };

    // Each answers whether the list of devices changed (by count or by certificate, in order).
    bool found(const Nearby::FoundService& service);
    bool lost(const QString& serviceName);
    bool connected(const Peer& peer, const std::optional<Nearby::PeerTarget>& target, const QString& address,
                   quint16 announcedPort);
    bool disconnected(const Peer& peer);
    bool unreachable(const Nearby::PeerTarget& target);
    // Empties the list; devices added by address are kept apart and come back when reached again.
    void clear();

    // A device added by address waits here until its session says who it is.
    Nearby::PeerTarget addAddress(const Nearby::PeerAddress& address);
    const std::vector<Nearby::PeerTarget>& addedAddresses() const { return addresses_; }

    std::optional<Nearby::PeerTarget> target(const QString& fingerprint) const;
    std::vector<Peer> peers() const;

private:
    Entry* entry(const QString& fingerprint);
    bool upsert(Entry entry);
    bool removeIfGone(std::vector<Entry>::iterator entry);

    std::vector<Entry> entries_;
    std::vector<Nearby::PeerTarget> addresses_; // what the user added, fingerprint learnt on the first session
};

} // namespace Tolva::Multipeer
