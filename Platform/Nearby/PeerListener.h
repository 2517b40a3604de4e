#pragma once

#include "Platform/Nearby/PeerSession.h"

#include <QTcpServer>

#include <chrono>
#include <functional>

namespace Tolva::Nearby {

// Accepts connections from nearby devices on one port and tells them apart by their first bytes: a bulk
// connection opens with BulkConnection's marker and its descriptor (marker unread) goes to `onBulk`,
// which owns it from then on; anything else becomes a PeerSession handed to `onSession` before its
// handshake ends. A connection that says nothing within the opening time is closed. Without `onBulk`,
// bulk connections are closed. Lives on the thread that made it.
class PeerListener : public QTcpServer {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds openingTime{5000};

    PeerListener(TlsCredentials credentials, std::function<void(std::unique_ptr<PeerSession>)> onSession,
                 std::function<void(int descriptor)> onBulk = {});
    ~PeerListener() override;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    // Hands an accepted socket on by what came first; false while nothing has.
    bool route(int descriptor);

    TlsCredentials credentials_;
    std::function<void(std::unique_ptr<PeerSession>)> onSession_;
    std::function<void(int)> onBulk_;
};

} // namespace Tolva::Nearby
