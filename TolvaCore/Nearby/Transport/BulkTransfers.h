#pragma once

#include "TolvaCore/Nearby/Transport/BulkInbound.h"
#include "TolvaCore/Nearby/Transport/BulkOutbound.h"

#include <QSet>

#include <chrono>
#include <map>
#include <memory>
#include <optional>

namespace Tolva::Multipeer {

// Files' bodies over bulk connections beside the sessions, both ways. Sending: the first file for a
// device asks it over the session for tokens; its answer opens the connections, and when it answers
// none, does not answer within the opening time, or no connection opens, the files go over the session.
// Receiving: a device files are taken from is answered with tokens (none when `connections` is 0), and
// its connections are closed once its files are no longer taken. Transport thread (asserted).
class BulkTransfers {
public:
    struct Ports {
        // Where the device is reached, when it is.
        std::function<std::optional<Nearby::PeerTarget>(const QString& fingerprint)> target;
        std::function<void(const Nearby::PeerTarget&, QByteArray)> sendMessage;
        std::function<void(const Nearby::PeerTarget&, std::shared_ptr<Nearby::OutgoingStream>)> sendStream;
        BulkInbound::Events inbound;
    };

    BulkTransfers(Nearby::TransportExecutor& executor, Nearby::TlsCredentials credentials, int connections,
                  Nearby::OpeningTime openingTime, Ports ports);
    ~BulkTransfers();

    void send(const QString& fingerprint, std::shared_ptr<Nearby::OutgoingStream> stream);
    // An ask or tokens from the device's session.
    void control(const QString& fingerprint, const QByteArray& message);
    void accept(int descriptor, Nearby::OpeningSlots::Slot opening);
    void acceptFrom(QSet<QString> fingerprints);
    // Its session ended: its connections close and the files waiting for them end unsent.
    void peerGone(const QString& fingerprint);

private:
    struct Outbound {
        std::unique_ptr<BulkOutbound> lanes;
        bool asking = false;
        quint64 asked = 0; // which ask a timeout belongs to
    };
    void ask(const QString& fingerprint);
    void fallBack(const QString& fingerprint, BulkOutbound::Streams streams);

    Nearby::TransportExecutor& executor_;
    const Nearby::TlsCredentials credentials_;
    const int connections_;
    const Nearby::OpeningTime openingTime_;
    Ports ports_;
    QSet<QString> senders_;
    BulkInbound inbound_;
    std::map<QString, Outbound> outbound_;
    quint64 asks_ = 0;
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true); // what timers check
};

} // namespace Tolva::Multipeer
