#pragma once

#include "Platform/Nearby/OpeningSlots.h"
#include "Platform/Nearby/OpeningTime.h"
#include "Platform/Nearby/PeerSession.h"

#include <QTcpServer>

#include <functional>
#include <memory>

namespace Tolva::Nearby {

// Accepts connections from nearby devices on one port and tells them apart by their first bytes: a bulk
// connection opens with BulkConnection's marker and its descriptor (marker unread) goes to `onBulk`,
// which owns it from then on; anything else becomes a PeerSession handed to `onSession` before its
// handshake ends. A connection that says nothing within the opening time is closed. Each connection holds
// an opening slot from its acceptance until whoever took it ends its opening (the session keeps it, the bulk
// handler is given it); one that finds no slot free, in all or from its address, is closed at once. Without
// `onBulk`, bulk connections are closed. Lives on the thread that made it.
class PeerListener : public QTcpServer {
    Q_OBJECT
public:
    struct Limits {
        OpeningTime openingTime;
        OpeningSlots::Limits openings;
    };

    PeerListener(TlsCredentials credentials, std::function<void(std::unique_ptr<PeerSession>)> onSession,
                 std::function<void(int descriptor, OpeningSlots::Slot opening)> onBulk = {}, Limits limits = {});
    ~PeerListener() override;

    // Connections taken and not yet through their opening.
    int opening() const { return slots_->opening(); }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    // Hands an accepted socket on by what came first; false while nothing has.
    bool route(int descriptor, OpeningSlots::Slot& opening);

    TlsCredentials credentials_;
    std::function<void(std::unique_ptr<PeerSession>)> onSession_;
    std::function<void(int, OpeningSlots::Slot)> onBulk_;
    const Limits limits_;
    const std::shared_ptr<OpeningSlots> slots_;
};

} // namespace Tolva::Nearby
