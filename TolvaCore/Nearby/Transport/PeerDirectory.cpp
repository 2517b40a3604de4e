/*
 * Merges announcements, addresses typed by the user and open sessions into one list with a single
 * entry per fingerprint. Each event finds its entry and changes one of the three reasons to stay:
 * a service name, the user's adding it, or a connection. `upsert` and `removeIfGone` then tell
 * whether the list itself changed, and that answer is passed on to the caller. Added addresses
 * live in a second list that outlasts the entries and learns its fingerprints from sessions.
 */
#include "TolvaCore/Nearby/Transport/PeerDirectory.h"

#include "TolvaCore/Nearby/Transport/Announcement.h"

#include <algorithm>

namespace Tolva::Multipeer {

// The pointer leads into the vector, so it holds only until the next insertion or removal.
PeerDirectory::Entry* PeerDirectory::entry(const QString& fingerprint)
{
    const auto found = std::ranges::find_if(entries_, [&](const Entry& e) { return e.peer.fingerprint == fingerprint; });
    return found == entries_.end() ? nullptr : &*found;
}

bool PeerDirectory::upsert(Entry incoming)
{
    if (Entry* known = entry(incoming.peer.fingerprint)) {
        // The same device again (a new address or name): it keeps its place.
        known->peer = incoming.peer;
        known->target = incoming.target;
        // An event fills in only what it knows. A session brings no service name and an
        // announcement brings `connected` as false, and neither may erase what the other recorded;
        // the flags are cleared elsewhere.
        known->serviceName = incoming.serviceName.isEmpty() ? known->serviceName : incoming.serviceName;
        known->addedByUser = known->addedByUser || incoming.addedByUser;
        known->connected = known->connected || incoming.connected;
        return false;
    }
    entries_.push_back(std::move(incoming));
    return true;
}

bool PeerDirectory::removeIfGone(std::vector<Entry>::iterator entry)
{
    if (entry->connected || entry->addedByUser || !entry->serviceName.isEmpty())
        return false;
    // The caller's iterator is invalid after this.
    entries_.erase(entry);
    return true;
}

bool PeerDirectory::found(const Nearby::FoundService& service)
{
    const std::optional<Peer> peer = peerFromRecord(service.name, service.txt);
    // Missing, non-numeric or too large text, such as 70000, converts to 0 and the announcement is
    // ignored.
    const quint16 port = service.txt.value(QStringLiteral("port")).toUShort();
    if (!peer || port == 0)
        return false;
    // An instance now announcing another certificate is another device; the old one is no longer announced.
    bool changed = false;
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        // If a name moves from certificate X to Y, X loses the name here and leaves the list
        // unless it is connected or was added by the user. The loop must stop after that, since
        // the erase may have invalidated `it`.
        if (it->serviceName == service.name && it->peer.fingerprint != peer->fingerprint) {
            it->serviceName.clear();
            changed = removeIfGone(it);
            break;
        }
    }
    // `upsert` stands first so that it runs even when `changed` is already true.
    return upsert({*peer, {service.host, port, peer->fingerprint}, service.name, false, false}) || changed;
}

bool PeerDirectory::lost(const QString& serviceName)
{
    const auto it = std::ranges::find_if(entries_, [&](const Entry& e) { return e.serviceName == serviceName; });
    if (it == entries_.end())
        return false;
    it->serviceName.clear();
    return removeIfGone(it);
}

bool PeerDirectory::connected(const Peer& peer, const std::optional<Nearby::PeerTarget>& target, const QString& address,
                              quint16 announcedPort)
{
    bool addedByUser = false;
    // The way back is chosen in this order: the target this side dialled, then the one already
    // known, and for a new device the session's address with the port it announced.
    Nearby::PeerTarget reach{address, announcedPort, peer.fingerprint};
    if (target) {
        reach = {target->host, target->port, peer.fingerprint};
        for (Nearby::PeerTarget& added : addresses_) {
            if (added.host == target->host && added.port == target->port) {
                added.fingerprint = peer.fingerprint;
                addedByUser = true;
            }
        }
    }
    if (Entry* known = entry(peer.fingerprint); known && !target)
        reach = known->target; // where it was found stays the way back
    return upsert({peer, reach, {}, addedByUser, true});
}

bool PeerDirectory::disconnected(const Peer& peer)
{
    const auto it = std::ranges::find_if(entries_, [&](const Entry& e) { return e.peer.fingerprint == peer.fingerprint; });
    if (it == entries_.end())
        return false;
    it->connected = false;
    return removeIfGone(it);
}

bool PeerDirectory::unreachable(const Nearby::PeerTarget& target)
{
    // Unlike `removeIfGone`, this drops an entry even if it is announced or was added by the user;
    // only a connection protects it. The added address itself stays in `addresses_`.
    const auto it = std::ranges::find_if(entries_, [&](const Entry& e) {
        return e.target.host == target.host && e.target.port == target.port && !e.connected;
    });
    if (it == entries_.end())
        return false;
    entries_.erase(it);
    return true;
}

void PeerDirectory::clear()
{
    entries_.clear();
}

Nearby::PeerTarget PeerDirectory::addAddress(const Nearby::PeerAddress& address)
{
    const auto known = std::ranges::find_if(addresses_, [&](const Nearby::PeerTarget& t) {
        return t.host == address.host && t.port == address.port;
    });
    // Adding an address twice returns the first record, with its fingerprint if a session has
    // supplied one.
    if (known != addresses_.end())
        return *known;
    addresses_.push_back({address.host, address.port, {}});
    return addresses_.back();
}

std::optional<Nearby::PeerTarget> PeerDirectory::target(const QString& fingerprint) const
{
    for (const Entry& e : entries_) {
        if (e.peer.fingerprint == fingerprint)
            return e.target;
    }
    return std::nullopt;
}

std::vector<Peer> PeerDirectory::peers() const
{
    std::vector<Peer> peers;
    peers.reserve(entries_.size());
    for (const Entry& e : entries_)
        peers.push_back(e.peer);
    return peers;
}

} // namespace Tolva::Multipeer
