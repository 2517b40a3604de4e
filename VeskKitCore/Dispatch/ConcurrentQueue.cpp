/*
 * Hands items from one deque to detached worker threads that share a single loop, run().
 * Submitting appends under mutex_ and may start a thread; a worker takes only the front item and
 * runs it with the mutex released. The counters and flags change under that same mutex, and
 * mayTakeFront() reads them to decide whether the front may start. Workers and waitUntilIdle()
 * wait on wake_ for different conditions, so all of them are notified.
 */
#include "VeskKitCore/Dispatch/ConcurrentQueue.h"

#include "VeskKitCore/Dispatch/SerialQueue.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <pthread.h>

namespace VeskKitCore {

namespace {
thread_local const ConcurrentQueue* currentConcurrentQueue = nullptr;
} // namespace

// hardware_concurrency() may answer 0 when the count is unknown; the maximum then gives two
// threads.
ConcurrentQueue::ConcurrentQueue(QString label, unsigned threadCount)
    : label_(std::move(label))
    , threadLimit_(threadCount == 0 ? std::max(2u, std::thread::hardware_concurrency()) : threadCount)
{
}

ConcurrentQueue::~ConcurrentQueue()
{
    // Pending items still run, as a worker leaves only once the deque is empty. Detached threads
    // cannot be joined, so their count is awaited.
    std::unique_lock lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
    stopped_.wait(lock, [this] { return threads_ == 0; });
}

bool ConcurrentQueue::isCurrent() const noexcept
{
    return currentConcurrentQueue == this;
}

bool ConcurrentQueue::waitUntilIdle(std::chrono::steady_clock::time_point deadline)
{
    if (isCurrent())
        return false;
    std::unique_lock lock(mutex_);
    return wake_.wait_until(lock, deadline, [this] { return pending_.empty() && running_ == 0; });
}

unsigned ConcurrentQueue::threadCount() const
{
    std::lock_guard lock(mutex_);
    return threads_;
}

void ConcurrentQueue::enqueue(std::function<void()> work, bool barrier)
{
    std::lock_guard lock(mutex_);
    pending_.push_back({std::move(work), barrier});
    // A new thread only when none waits: the waiting ones take the work.
    if (waiting_ < pending_.size() && threads_ < threadLimit_) {
        // Counted here, not in run(), so that the limit and the destructor see the thread before
        // it starts.
        ++threads_;
        std::thread([this] { run(); }).detach();
    }
    wake_.notify_all();
}

// Needs mutex_ held. With two items running and a barrier in front, this stays false until
// running_ falls from 2 to 0; once taken, the barrier holds back the rest through barrierRunning_.
bool ConcurrentQueue::mayTakeFront() const
{
    if (pending_.empty() || barrierRunning_)
        return false;
    return !pending_.front().barrier || running_ == 0;
}

void ConcurrentQueue::run()
{
    const QByteArray name = label_.right(15).toUtf8();
    pthread_setname_np(pthread_self(), name.constData());
    currentConcurrentQueue = this;
    for (;;) {
        Item item;
        {
            std::unique_lock lock(mutex_);
            ++waiting_;
            const bool woke = wake_.wait_for(lock, idleThreadLifetime(), [this] {
                return mayTakeFront() || (stopping_ && pending_.empty());
            });
            --waiting_;
            // A timeout behind a barrier does not end the thread, since pending_ is not empty
            // then.
            const bool idle = !woke && pending_.empty();
            if (idle || (stopping_ && pending_.empty())) {
                --threads_;
                stopped_.notify_all();
                break;
            }
            if (!mayTakeFront())
                continue; // behind a barrier or the work before it: keep waiting
            item = std::move(pending_.front());
            pending_.pop_front();
            ++running_;
            barrierRunning_ = item.barrier;
        }
        // An exception leaving the thread would end the process, and running_ would never be
        // lowered.
        try {
            item.work();
        } catch (const std::exception& error) {
            qCWarning(Log::kit).noquote() << QStringLiteral("[%1] work failed: %2").arg(label_, QString::fromUtf8(error.what()));
        } catch (...) {
            qCWarning(Log::kit).noquote() << QStringLiteral("[%1] work failed").arg(label_);
        }
        {
            std::lock_guard lock(mutex_);
            --running_;
            if (item.barrier)
                barrierRunning_ = false;
        }
        wake_.notify_all();
    }
    currentConcurrentQueue = nullptr;
}

ConcurrentQueue& cpuPool()
{
    static ConcurrentQueue* pool = new ConcurrentQueue(QStringLiteral("tolva.cpu"), 0);
    return *pool;
}

} // namespace VeskKitCore
