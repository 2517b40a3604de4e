#pragma once

#include "Platform/Nearby/OpeningSlots.h"
#include "Platform/Nearby/OpeningTime.h"
#include "Platform/Nearby/PeerSession.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

namespace Tolva::Nearby {
class TransportExecutor;
}

namespace Tolva::Multipeer {

// The bulk connections devices open to send files to this one. A device this side takes files from is
// issued one-use tokens over its session; a connection is taken only when it presents one of them and
// the certificate of the device it was issued to, else it is closed unread and reported refused. Each
// connection is opened and read by a thread of its own (which alone touches it); only as many open at once
// as the listener's opening slots allow, each within the opening time. Every message is handed
// to the transport thread, where `received` runs; at most `maximumInFlight` bytes of a connection wait
// there, so a fast network cannot outrun the disk. When a connection ends, `ended` learns which of its
// files were begun and not ended. Made, used and ended on the transport thread (asserted); the tokens
// are also redeemed on the connections' threads, under a lock.
class BulkInbound {
public:
    static constexpr qint64 maximumInFlight = 8 * 1024 * 1024;

    struct Events {
        std::function<void(const QString& fingerprint, const QByteArray& message)> received;
        std::function<void(const QString& fingerprint, const std::vector<quint64>& unfinished)> ended;
        // A connection whose token or certificate did not hold.
        std::function<void(const QString& presentedFingerprint)> refused;
    };

    BulkInbound(Nearby::TransportExecutor& executor, Nearby::TlsCredentials credentials, Nearby::OpeningTime openingTime, Events events);
    // Closes every connection and waits for its thread.
    ~BulkInbound();

    BulkInbound(const BulkInbound&) = delete;
    BulkInbound& operator=(const BulkInbound&) = delete;

    // Fresh random tokens for the device, each good for one connection; those issued to it before lapse.
    std::vector<QByteArray> issue(const QString& fingerprint, int count);
    // Takes an accepted socket whose marker is unread, and the opening slot it holds until its token is
    // taken: the opening must end within the opening time, or the connection is closed.
    void accept(int descriptor, Nearby::OpeningSlots::Slot opening);
    // Forgets the tokens of, and closes the connections from, every device but these.
    void keepOnly(const QSet<QString>& fingerprints);

private:
    struct Lane;
    struct Shared;
    void read(Lane& lane);
    void reap();

    Nearby::TransportExecutor& executor_;
    std::shared_ptr<Shared> shared_;
    std::list<std::unique_ptr<Lane>> lanes_; // transport thread
};

} // namespace Tolva::Multipeer
