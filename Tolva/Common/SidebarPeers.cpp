/*
 * Reduces discovered devices to one per fingerprint and converts between fingerprints and prefixed
 * sidebar keys.
 */
#include "Tolva/Common/SidebarPeers.h"

#include <QSet>

namespace Tolva::SidebarPeers {

namespace {
const QString prefix = QStringLiteral("peer:");
}

std::vector<Multipeer::Peer> listed(const std::vector<Multipeer::Peer>& discovered)
{
    std::vector<Multipeer::Peer> peers;
    QSet<QString> seen;
    for (const Multipeer::Peer& peer : discovered) {
        if (peer.fingerprint.isEmpty() || seen.contains(peer.fingerprint))
            continue;
        seen.insert(peer.fingerprint);
        peers.push_back(peer);
    }
    return peers;
}

QString key(const QString& fingerprint)
{
    return prefix + fingerprint;
}

QString fingerprintOf(const QString& key)
{
    // "peer:ab12" gives "ab12". A bare "peer:" gives an empty string, just as a foreign key does.
    return key.startsWith(prefix) ? key.mid(prefix.size()) : QString();
}

} // namespace Tolva::SidebarPeers
