#include "TolvaCore/Nearby/Transport/BulkOutbound.h"

#include "Platform/Nearby/BulkConnection.h"
#include "Platform/Nearby/BulkThread.h"
#include "Platform/Nearby/TransportExecutor.h"
#include "TolvaCore/Nearby/Transport/BulkFrames.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace Tolva::Multipeer {

// What the connections' threads and the transport thread share.
struct BulkOutbound::Shared {
    Setup setup;
    std::mutex mutex;
    std::condition_variable waiting;                         // a file was queued, or closing
    std::deque<std::shared_ptr<Nearby::OutgoingStream>> queue; // guarded by mutex
    int lanes = 0;                                           // open or opening; guarded by mutex
    bool opened = false;                                     // one of this round's did; guarded by mutex
    bool closing = false;                                    // guarded by mutex
    bool alive = true;                                       // transport thread
};

struct BulkOutbound::Lane {
    Lane() : thread(QStringLiteral("tolva.bulk-out")) {}

    Nearby::BulkThread thread;
    std::mutex mutex;
    Nearby::BulkConnection* connection = nullptr; // guarded by mutex; owned by the lane's thread
    bool ended = false;                           // guarded by mutex

    void interrupt()
    {
        const std::lock_guard lock(mutex);
        if (connection)
            connection->interrupt();
    }
};

BulkOutbound::BulkOutbound(Nearby::TransportExecutor& executor, Setup setup)
    : executor_(executor), shared_(std::make_shared<Shared>())
{
    shared_->setup = std::move(setup);
}

BulkOutbound::~BulkOutbound()
{
    TOLVA_ASSERT_ON(executor_);
    shared_->alive = false;
    std::deque<std::shared_ptr<Nearby::OutgoingStream>> left;
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->closing = true;
        left.swap(shared_->queue);
        shared_->waiting.notify_all();
    }
    for (const std::unique_ptr<Lane>& lane : lanes_)
        lane->interrupt();
    lanes_.clear(); // each joins its thread
    for (const std::shared_ptr<Nearby::OutgoingStream>& stream : left)
        stream->finished(false);
}

void BulkOutbound::send(std::shared_ptr<Nearby::OutgoingStream> stream)
{
    TOLVA_ASSERT_ON(executor_);
    const std::lock_guard lock(shared_->mutex);
    shared_->queue.push_back(std::move(stream));
    shared_->waiting.notify_one();
}

bool BulkOutbound::idle() const
{
    TOLVA_ASSERT_ON(executor_);
    const std::lock_guard lock(shared_->mutex);
    return shared_->lanes == 0;
}

void BulkOutbound::giveUp()
{
    TOLVA_ASSERT_ON(executor_);
    Streams waiting;
    {
        const std::lock_guard lock(shared_->mutex);
        if (shared_->lanes > 0)
            return;
        waiting.assign(std::make_move_iterator(shared_->queue.begin()), std::make_move_iterator(shared_->queue.end()));
        shared_->queue.clear();
    }
    if (!waiting.empty())
        shared_->setup.fallBack(std::move(waiting));
}

void BulkOutbound::open(const std::vector<QByteArray>& tokens)
{
    TOLVA_ASSERT_ON(executor_);
    // Threads of connections that ended are joined before new ones start.
    std::erase_if(lanes_, [](const std::unique_ptr<Lane>& lane) {
        const std::lock_guard lock(lane->mutex);
        return lane->ended;
    });
    if (tokens.empty())
        return giveUp();
    const size_t count = std::min<size_t>(tokens.size(), mostConnections);
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->lanes += static_cast<int>(count);
        shared_->opened = false;
    }
    for (size_t i = 0; i < count; ++i) {
        Lane& lane = *lanes_.emplace_back(std::make_unique<Lane>());
        lane.thread.start([this, &lane, token = tokens[i]] { write(lane, token); });
    }
}

void BulkOutbound::write(Lane& lane, const QByteArray& token)
{
    TOLVA_ASSERT_ON(lane.thread);
    const std::shared_ptr<Shared> shared = shared_;
    const Setup& setup = shared->setup;
    Nearby::BulkError error{};
    const std::unique_ptr<Nearby::BulkConnection> connection = Nearby::BulkConnection::connectTo(
        setup.target.host, setup.target.port, setup.credentials, setup.target.fingerprint, token, setup.openingTime, error);
    if (connection) {
        const std::lock_guard lock(lane.mutex);
        lane.connection = connection.get();
    }
    if (connection) {
        const std::lock_guard lock(shared->mutex);
        shared->opened = true;
    }
    // Files whose ends went out, oldest first: each is handed over once the receiver's receipt for it
    // comes back. The next file goes meanwhile, so the connection never idles waiting for one.
    std::deque<std::shared_ptr<Nearby::OutgoingStream>> awaiting;
    // Takes the receipts already come, or waits for all; false once the connection broke.
    const auto settle = [&](bool waitForAll) {
        while (!awaiting.empty() && (waitForAll || connection->readable())) {
            const std::optional<QByteArray> receipt = connection->receive(64, error);
            if (!receipt || !isBulkReceipt(*receipt))
                return false;
            awaiting.front()->finished(true);
            awaiting.pop_front();
        }
        return true;
    };
    bool broken = !connection;
    while (!broken) {
        std::shared_ptr<Nearby::OutgoingStream> stream;
        {
            std::unique_lock lock(shared->mutex);
            if (shared->queue.empty() && !awaiting.empty() && !shared->closing) {
                lock.unlock();
                broken = !settle(true); // nothing more to send yet: the receipts on their way are waited for
                continue;
            }
            shared->waiting.wait(lock, [&] { return shared->closing || !shared->queue.empty(); });
            if (shared->closing)
                break;
            // A connection the device has closed takes no new file: it stays for another, and the other
            // lanes are woken to look at it, since the one wake it came with was this lane's. Otherwise a
            // single file after the device closed its connections waits for ever on lanes left asleep.
            if (connection->peerClosed()) {
                shared->waiting.notify_all();
                break;
            }
            stream = std::move(shared->queue.front());
            shared->queue.pop_front();
        }
        bool sent = true;
        while (const std::optional<QByteArray> message = stream->next()) {
            if (!connection->send(*message)) {
                sent = false;
                break;
            }
        }
        if (!sent) {
            stream->finished(false);
            break;
        }
        awaiting.push_back(std::move(stream));
        broken = !settle(false);
    }
    for (const std::shared_ptr<Nearby::OutgoingStream>& unconfirmed : awaiting)
        unconfirmed->finished(false);
    {
        const std::lock_guard lock(lane.mutex);
        lane.connection = nullptr;
        lane.ended = true;
    }
    executor_.post([shared, this] {
        if (shared->alive)
            laneEnded();
    });
}

void BulkOutbound::laneEnded()
{
    TOLVA_ASSERT_ON(executor_);
    bool stranded = false;
    bool everOpened = false;
    {
        const std::lock_guard lock(shared_->mutex);
        --shared_->lanes;
        stranded = shared_->lanes == 0 && !shared_->queue.empty();
        everOpened = shared_->opened;
    }
    if (!stranded)
        return;
    if (everOpened && shared_->setup.reopen)
        shared_->setup.reopen();
    else
        giveUp();
}

} // namespace Tolva::Multipeer
