#include "TolvaCore/Nearby/Transport/BulkInbound.h"

#include "Platform/Nearby/BulkConnection.h"
#include "Platform/Nearby/BulkThread.h"
#include "Platform/Nearby/TransportExecutor.h"
#include "TolvaCore/Nearby/Messages/ResourceFrames.h"
#include "TolvaCore/Nearby/Transport/BulkFrames.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <QRandomGenerator>

#include <condition_variable>
#include <set>
#include <unistd.h>

namespace Tolva::Multipeer {
namespace {

// A chunk and its head, or a file's start with its name.
constexpr quint32 largestBulkMessage = static_cast<quint32>(resourceChunkSize + 64 * 1024);

} // namespace

// What the connections' threads and the transport thread share; kept by both while either needs it.
struct BulkInbound::Shared {
    Nearby::TlsCredentials credentials;
    Nearby::OpeningTime openingTime;
    Events events;
    std::mutex mutex;
    QHash<QByteArray, QString> tokens; // token -> the device it was issued to; guarded by mutex
    bool alive = true;                 // transport side; read through `later`
};

struct BulkInbound::Lane {
    Lane(int descriptor, Nearby::OpeningSlots::Slot opening)
        : descriptor(descriptor), opening(std::move(opening)), thread(QStringLiteral("tolva.bulk-in"))
    {
    }

    const int descriptor;
    Nearby::OpeningSlots::Slot opening; // the lane's thread's, until the token is taken
    Nearby::BulkThread thread;
    std::mutex mutex;
    std::condition_variable drained;
    qint64 inFlight = 0;                               // guarded by mutex
    Nearby::BulkConnection* connection = nullptr;      // guarded by mutex; owned by the lane's thread
    bool closing = false;                              // guarded by mutex
    QString fingerprint;                               // guarded by mutex, once taken
    bool finished = false;                             // transport thread

    void close()
    {
        const std::lock_guard lock(mutex);
        closing = true;
        if (connection)
            connection->interrupt();
        drained.notify_all();
    }
};

BulkInbound::BulkInbound(Nearby::TransportExecutor& executor, Nearby::TlsCredentials credentials, Nearby::OpeningTime openingTime, Events events)
    : executor_(executor), shared_(std::make_shared<Shared>())
{
    shared_->credentials = std::move(credentials);
    shared_->openingTime = openingTime;
    shared_->events = std::move(events);
}

BulkInbound::~BulkInbound()
{
    TOLVA_ASSERT_ON(executor_);
    shared_->alive = false;
    for (const std::unique_ptr<Lane>& lane : lanes_)
        lane->close();
    lanes_.clear(); // each joins its thread
}

std::vector<QByteArray> BulkInbound::issue(const QString& fingerprint, int count)
{
    TOLVA_ASSERT_ON(executor_);
    std::vector<QByteArray> issued;
    const std::lock_guard lock(shared_->mutex);
    // A device asking again and again holds no more than its latest tokens.
    shared_->tokens.removeIf([&](const auto& entry) { return entry.value() == fingerprint; });
    for (int i = 0; i < count; ++i) {
        QByteArray token(Nearby::BulkConnection::tokenSize, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(token.data()), token.size() / sizeof(quint32));
        shared_->tokens.insert(token, fingerprint);
        issued.push_back(token);
    }
    return issued;
}

void BulkInbound::accept(int descriptor, Nearby::OpeningSlots::Slot opening)
{
    TOLVA_ASSERT_ON(executor_);
    reap();
    Lane& lane = *lanes_.emplace_back(std::make_unique<Lane>(descriptor, std::move(opening)));
    lane.thread.start([this, &lane, shared = shared_] {
        read(lane);
        // The lane is reaped on the transport thread once it says it is done.
        executor_.post([shared, &lane, this] {
            if (shared->alive) {
                lane.finished = true;
                reap();
            }
        });
    });
}

void BulkInbound::read(Lane& lane)
{
    TOLVA_ASSERT_ON(lane.thread);
    const std::shared_ptr<Shared> shared = shared_;
    Nearby::BulkError error{};
    const std::unique_ptr<Nearby::BulkConnection> connection =
        Nearby::BulkConnection::accept(lane.descriptor, shared->credentials, shared->openingTime, error);
    if (!connection)
        return;
    QString fingerprint;
    bool taken = false;
    bool closing = false;
    {
        // The token is redeemed and the lane named under the lock `keepOnly` holds, so a lane is either
        // named before the device's files stop being taken (and closed then) or finds its token gone.
        const std::lock_guard lock(shared->mutex);
        // One use: the token goes whether or not the certificate matches.
        fingerprint = shared->tokens.take(connection->token());
        taken = !fingerprint.isEmpty() && fingerprint == connection->peerFingerprint();
        const std::lock_guard laneLock(lane.mutex);
        closing = lane.closing;
        if (taken && !closing) {
            lane.connection = connection.get();
            lane.fingerprint = fingerprint;
        }
    }
    if (closing)
        return;
    lane.opening.release();
    if (!taken) {
        const QString presented = connection->peerFingerprint();
        executor_.post([shared, presented] {
            if (shared->alive && shared->events.refused)
                shared->events.refused(presented);
        });
        return;
    }
    if (!connection->admit()) {
        const std::lock_guard lock(lane.mutex);
        lane.connection = nullptr;
        return;
    }
    std::set<quint64> unfinished;
    while (std::optional<QByteArray> message = connection->receive(largestBulkMessage, error)) {
        const std::optional<ResourceFrame> frame = decodeResourceFrame(*message);
        if (!frame)
            break; // nothing but files travels here
        const bool ending = std::holds_alternative<ResourceEnd>(*frame);
        if (const auto* start = std::get_if<ResourceStart>(&*frame))
            unfinished.insert(start->id);
        else if (ending)
            unfinished.erase(std::get<ResourceEnd>(*frame).id);
        const qint64 size = message->size();
        {
            std::unique_lock lock(lane.mutex);
            lane.drained.wait(lock, [&] { return lane.closing || lane.inFlight < maximumInFlight; });
            if (lane.closing)
                break;
            lane.inFlight += size;
        }
        // A file's receipt goes out before its end is handed on: what the end sets off here (the transfer
        // being over, this device's connections closed) must not cut off the receipt of a file that came
        // whole, or the sender counts it failed. The end is handed on even when the receipt fails: it came.
        const bool receipted = !ending || connection->send(encodeBulkReceipt());
        executor_.post([shared, &lane, fingerprint, message = std::move(*message), size] {
            if (!shared->alive)
                return;
            if (shared->events.received)
                shared->events.received(fingerprint, message);
            const std::lock_guard lock(lane.mutex);
            lane.inFlight -= size;
            lane.drained.notify_all();
        });
        if (!receipted)
            break;
    }
    {
        const std::lock_guard lock(lane.mutex);
        lane.connection = nullptr;
    }
    executor_.post([shared, fingerprint, ids = std::vector<quint64>(unfinished.begin(), unfinished.end())] {
        if (shared->alive && shared->events.ended)
            shared->events.ended(fingerprint, ids);
    });
}

void BulkInbound::keepOnly(const QSet<QString>& fingerprints)
{
    TOLVA_ASSERT_ON(executor_);
    const std::lock_guard lock(shared_->mutex); // see `read`
    shared_->tokens.removeIf([&](const auto& entry) { return !fingerprints.contains(entry.value()); });
    for (const std::unique_ptr<Lane>& lane : lanes_) {
        bool other = false;
        {
            const std::lock_guard lock(lane->mutex);
            other = !lane->fingerprint.isEmpty() && !fingerprints.contains(lane->fingerprint);
        }
        if (other)
            lane->close();
    }
}

void BulkInbound::reap()
{
    TOLVA_ASSERT_ON(executor_);
    lanes_.remove_if([](const std::unique_ptr<Lane>& lane) { return lane->finished; });
}

} // namespace Tolva::Multipeer
