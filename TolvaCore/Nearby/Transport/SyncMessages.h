#pragma once

#include "TolvaCore/Nearby/Messages/TextMessage.h"
#include "TolvaCore/Nearby/Trust/Multipeer.h"

namespace Tolva::Multipeer {

// What library synchronisation answers of the messages devices send: the sync handshake, profiles and
// the confirmation of a push. Installed on the manager; main thread.
class SyncMessages {
public:
    virtual ~SyncMessages() = default;
    // A message of the handshake; answers whether it was one.
    virtual bool syncMessage(const Peer& peer, const TextMessage& message) = 0;
    // Whether files the device announces as a sync push may come in without asking the user.
    virtual bool acceptsSyncPush(const Peer& peer) = 0;
    // A device this one keeps its library in step with: its library requests are answered with the likes
    // and plays a run merges.
    virtual bool syncsWith(const Peer& peer) = 0;
    // A restore snapshot or user-state frame; answers whether it was taken.
    virtual bool syncFrame(const Peer& peer, MessageClass kind, const QByteArray& bytes) = 0;
    virtual void peerDisconnected(const Peer& peer) = 0;
};

} // namespace Tolva::Multipeer
