#pragma once

#include "Platform/Nearby/PeerSession.h"
#include "TolvaCore/Nearby/Transport/PeerLinks.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <vector>

namespace Tolva::Nearby {
class TransportExecutor;
}

namespace Tolva::Multipeer {

// The bulk connections this side opens to send files to one device: one per token it issued (four at
// most), each written by a thread of its own that alone touches it, every file going whole over one
// connection, the next file to whichever is free. Files wait in one queue until a connection takes them.
// A connection that will not open, or that the device closed before a file began on it, leaves its
// files waiting; once no connection is left, the waiting files go to `fallBack` (the session) when none
// could be opened, or to `reopen` (ask for tokens again) when they had been open. A file is handed over
// once the receiver has written back that its end came; one cut off on its connection is not. Made, used and ended on the transport thread (asserted); the
// callbacks run there.
class BulkOutbound {
public:
    static constexpr int mostConnections = 4;

    using Streams = std::vector<std::shared_ptr<Nearby::OutgoingStream>>;
    struct Setup {
        Nearby::PeerTarget target; // its fingerprint is the certificate the device must present
        Nearby::TlsCredentials credentials;
        Nearby::OpeningTime openingTime;
        std::function<void(Streams)> fallBack;
        std::function<void()> reopen;
    };

    BulkOutbound(Nearby::TransportExecutor& executor, Setup setup);
    // Closes every connection and waits for its thread; files still waiting end as not handed over.
    ~BulkOutbound();

    BulkOutbound(const BulkOutbound&) = delete;
    BulkOutbound& operator=(const BulkOutbound&) = delete;

    // Queues a file for the next free connection.
    void send(std::shared_ptr<Nearby::OutgoingStream> stream);
    // Opens a connection per token; none hands every waiting file to the session.
    void open(const std::vector<QByteArray>& tokens);
    // No connection is open or opening.
    bool idle() const;
    // Hands what waits to the session: the device never answered.
    void giveUp();

private:
    struct Lane;
    struct Shared;
    void write(Lane& lane, const QByteArray& token);
    void laneEnded();

    Nearby::TransportExecutor& executor_;
    std::shared_ptr<Shared> shared_;
    std::vector<std::unique_ptr<Lane>> lanes_; // transport thread
};

} // namespace Tolva::Multipeer
