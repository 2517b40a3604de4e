#pragma once

#include "TolvaCore/Nearby/Trust/Multipeer.h"

#include <QList>
#include <QUrl>

#include <functional>
#include <vector>

namespace Tolva {

// The nearby devices the sidebar lists and sends songs to: every device the nearby layer has found,
// whatever it is to this one (a first contact is made from its row), each once, known by its
// certificate's fingerprint; a name is only shown, never an identity. GUI thread.
class SidebarPeerSource {
public:
    virtual ~SidebarPeerSource() = default;
    virtual std::vector<Multipeer::Peer> listedPeers() const = 0;
    // Offers the files to the device of this fingerprint (one that does not trust this device asks its
    // user); nothing when it is no longer listed.
    virtual void sendFiles(const QList<QUrl>& files, const QString& fingerprint) = 0;
};

namespace SidebarPeers {

// The devices of `discovered` in their order, the first of each fingerprint; a device without a
// fingerprint has not shown a certificate and is left out.
std::vector<Multipeer::Peer> listed(const std::vector<Multipeer::Peer>& discovered);
// The sidebar key of a device's row.
QString key(const QString& fingerprint);
// The fingerprint of a device row's key; empty for other keys.
QString fingerprintOf(const QString& key);

} // namespace SidebarPeers
} // namespace Tolva
