#pragma once

#include "TolvaCore/Nearby/Trust/Multipeer.h"

#include <QList>
#include <QUrl>

#include <functional>
#include <vector>

namespace Tolva {

// The nearby devices the sidebar may list and send songs to: only those the nearby layer trusts (paired
// or trusted), each once, known by its certificate's fingerprint; a name is only shown, never an
// identity. GUI thread.
class SidebarPeerSource {
public:
    virtual ~SidebarPeerSource() = default;
    virtual std::vector<Multipeer::Peer> trustedPeers() const = 0;
    // Sends the files to the device of this fingerprint; nothing when it is no longer trusted.
    virtual void sendFiles(const QList<QUrl>& files, const QString& fingerprint) = 0;
};

namespace SidebarPeers {

// The devices of `discovered` whose status is paired or trusted, in their order, the first of each
// fingerprint; a device without a fingerprint has not shown a certificate and is left out.
std::vector<Multipeer::Peer> trusted(const std::vector<Multipeer::Peer>& discovered,
                                     const std::function<Multipeer::Status(const Multipeer::Peer&)>& status);
// The sidebar key of a device's row.
QString key(const QString& fingerprint);
// The fingerprint of a device row's key; empty for other keys.
QString fingerprintOf(const QString& key);

} // namespace SidebarPeers
} // namespace Tolva
