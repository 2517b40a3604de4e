/*
 * Decides for each device whether files go over bulk connections or over its session, and answers
 * the asks of devices that send here. An outgoing file is queued in the device's BulkOutbound, an
 * ask goes out over the session, and the answer reaches control, which opens the connections. An
 * empty answer, or none within the opening time, sends the waiting files back through fallBack to
 * the session. Incoming connections go to inbound_, limited to the devices in senders_.
 */
#include "TolvaCore/Nearby/Transport/BulkTransfers.h"

#include "Platform/Nearby/TransportExecutor.h"
#include "TolvaCore/Nearby/Transport/BulkFrames.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QTimer>

namespace Tolva::Multipeer {

// Members are initialised in the order they are declared, so credentials_ must come before
// inbound_, which moves the parameter away, and ports_ before inbound_, which reads
// ports_.inbound.
BulkTransfers::BulkTransfers(Nearby::TransportExecutor& executor, Nearby::TlsCredentials credentials, int connections,
                             Nearby::OpeningTime openingTime, Ports ports)
    : executor_(executor), credentials_(credentials), connections_(connections), openingTime_(openingTime),
      ports_(std::move(ports)), inbound_(executor, std::move(credentials), openingTime, ports_.inbound)
{
}

BulkTransfers::~BulkTransfers()
{
    TOLVA_ASSERT_ON(executor_);
}

void BulkTransfers::send(const QString& fingerprint, std::shared_ptr<Nearby::OutgoingStream> stream)
{
    TOLVA_ASSERT_ON(executor_);
    const std::optional<Nearby::PeerTarget> target = ports_.target(fingerprint);
    if (!target) {
        stream->finished(false);
        return;
    }
    Outbound& out = outbound_[fingerprint];
    if (!out.lanes) {
        BulkOutbound::Setup setup;
        setup.target = *target;
        setup.target.fingerprint = fingerprint; // the device's certificate, pinned or learnt on its session
        setup.credentials = credentials_;
        setup.openingTime = openingTime_;
        setup.fallBack = [this, fingerprint](BulkOutbound::Streams streams) { fallBack(fingerprint, std::move(streams)); };
        setup.reopen = [this, fingerprint] { ask(fingerprint); };
        out.lanes = std::make_unique<BulkOutbound>(executor_, std::move(setup));
    }
    // Queued before asking, so the file is already waiting when tokens arrive. Ten files sent in a
    // row while no connection is open cause one ask: the first sets asking, the others only join
    // the queue.
    out.lanes->send(std::move(stream));
    if (out.lanes->idle() && !out.asking)
        ask(fingerprint);
}

void BulkTransfers::ask(const QString& fingerprint)
{
    TOLVA_ASSERT_ON(executor_);
    const auto found = outbound_.find(fingerprint);
    const std::optional<Nearby::PeerTarget> target = ports_.target(fingerprint);
    if (found == outbound_.end() || !target)
        return;
    Outbound& out = found->second;
    out.asking = true;
    // The number tells one ask from the next. If ask 1 was answered and ask 2 is pending, the
    // timer of ask 1 finds 2 here and leaves the newer ask its full time.
    out.asked = ++asks_;
    ports_.sendMessage(*target, encodeBulkAsk());
    // A device that does not answer gets the files over the session.
    QTimer::singleShot(openingTime_.value(), executor_.context(), [this, alive = std::weak_ptr(alive_), fingerprint, asked = out.asked] {
        // Checked before anything reached through this is touched, as the timer may fire after the
        // object is gone.
        if (!alive.lock())
            return;
        const auto still = outbound_.find(fingerprint);
        if (still == outbound_.end() || !still->second.asking || still->second.asked != asked)
            return;
        still->second.asking = false;
        still->second.lanes->giveUp();
    });
}

void BulkTransfers::control(const QString& fingerprint, const QByteArray& message)
{
    TOLVA_ASSERT_ON(executor_);
    if (isBulkAsk(message)) {
        const std::optional<Nearby::PeerTarget> target = ports_.target(fingerprint);
        if (!target)
            return;
        // A refused ask is still answered, with no tokens, so the sender turns to the session at
        // once instead of waiting out its timer.
        const bool taken = connections_ > 0 && senders_.contains(fingerprint);
        ports_.sendMessage(*target, encodeBulkTokens(taken ? inbound_.issue(fingerprint, connections_) : std::vector<QByteArray>{}));
        return;
    }
    const std::optional<BulkTokens> answer = decodeBulkTokens(message);
    const auto found = outbound_.find(fingerprint);
    // Tokens that were not asked for, or that come after the timer gave up, are ignored.
    if (!answer || found == outbound_.end() || !found->second.asking)
        return;
    found->second.asking = false;
    found->second.lanes->open(answer->tokens);
}

void BulkTransfers::fallBack(const QString& fingerprint, BulkOutbound::Streams streams)
{
    TOLVA_ASSERT_ON(executor_);
    // Looked up anew, since the device may have become unreachable while the files waited; each
    // stream then ends as failed.
    const std::optional<Nearby::PeerTarget> target = ports_.target(fingerprint);
    for (std::shared_ptr<Nearby::OutgoingStream>& stream : streams) {
        if (target)
            ports_.sendStream(*target, std::move(stream));
        else
            stream->finished(false);
    }
}

void BulkTransfers::accept(int descriptor, Nearby::OpeningSlots::Slot opening)
{
    inbound_.accept(descriptor, std::move(opening));
}

void BulkTransfers::acceptFrom(QSet<QString> fingerprints)
{
    TOLVA_ASSERT_ON(executor_);
    senders_ = std::move(fingerprints);
    inbound_.keepOnly(senders_);
}

void BulkTransfers::peerGone(const QString& fingerprint)
{
    TOLVA_ASSERT_ON(executor_);
    // Destroying the entry joins its connection threads and ends the files still queued as not
    // handed over. A timer still running for the device then finds no entry.
    outbound_.erase(fingerprint);
    // Works on a copy: the device's tokens and connections go, but senders_ keeps it, so it is
    // issued new tokens if it returns and asks.
    QSet<QString> others = senders_;
    others.remove(fingerprint);
    inbound_.keepOnly(others);
}

} // namespace Tolva::Multipeer
