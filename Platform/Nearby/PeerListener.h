#pragma once

#include "Platform/Nearby/PeerSession.h"

#include <QTcpServer>

#include <functional>

namespace Tolva::Nearby {

// Accepts sessions from nearby devices on one port; each accepted connection becomes a PeerSession
// handed to `onSession` before its handshake ends. Main thread.
class PeerListener : public QTcpServer {
    Q_OBJECT
public:
    PeerListener(TlsCredentials credentials, std::function<void(std::unique_ptr<PeerSession>)> onSession);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    TlsCredentials credentials_;
    std::function<void(std::unique_ptr<PeerSession>)> onSession_;
};

} // namespace Tolva::Nearby
