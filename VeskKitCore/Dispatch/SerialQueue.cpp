#include "VeskKitCore/Dispatch/SerialQueue.h"

#include "VeskKitCore/Logging/LogCategories.h"

#include <pthread.h>

#include <atomic>

namespace VeskKitCore {

namespace {
thread_local SerialQueue* currentQueue = nullptr;
// Long enough that a queue in steady use keeps its thread, short enough that a quiet program has none.
std::atomic<std::int64_t> idleLifetimeMilliseconds{5000};
} // namespace

std::chrono::milliseconds idleThreadLifetime() noexcept
{
    return std::chrono::milliseconds(idleLifetimeMilliseconds.load(std::memory_order_relaxed));
}

void setIdleThreadLifetime(std::chrono::milliseconds lifetime) noexcept
{
    idleLifetimeMilliseconds.store(lifetime.count(), std::memory_order_relaxed);
}

SerialQueue::SerialQueue(QString label)
    : label_(std::move(label))
    , state_(std::make_shared<State>())
{
    state_->label = label_;
}

SerialQueue::~SerialQueue()
{
    std::unique_lock lock(state_->mutex);
    state_->stopping = true;
    state_->wake.notify_all();
    // Destroyed from its own work: the loop finishes what is pending on the shared state.
    if (currentQueue == this)
        return;
    state_->stopped.wait(lock, [this] { return !state_->threadRunning; });
}

void SerialQueue::async(std::function<void()> work)
{
    enqueue(std::move(work));
}

void SerialQueue::enqueue(std::function<void()> work)
{
    std::lock_guard lock(state_->mutex);
    state_->pending.push_back(std::move(work));
    if (state_->threadRunning) {
        state_->wake.notify_one();
        return;
    }
    state_->threadRunning = true;
    std::thread(run, this, state_).detach();
}

bool SerialQueue::isCurrent() const noexcept
{
    return currentQueue == this;
}

SerialQueue* SerialQueue::current() noexcept
{
    return currentQueue;
}

void SerialQueue::drain()
{
    sync([] {});
}

bool SerialQueue::hasThread() const
{
    std::lock_guard lock(state_->mutex);
    return state_->threadRunning;
}

void SerialQueue::run(SerialQueue* queue, std::shared_ptr<State> state)
{
    // Linux thread names hold 15 bytes; the suffix of a reverse-domain label is the telling part.
    pthread_setname_np(pthread_self(), state->label.right(15).toUtf8().constData());
    currentQueue = queue;
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(state->mutex);
            state->wake.wait_for(lock, idleThreadLifetime(), [&state] { return state->stopping || !state->pending.empty(); });
            if (state->pending.empty()) {
                // Idle or stopping: the next work starts a new thread.
                state->threadRunning = false;
                state->stopped.notify_all();
                break;
            }
            work = std::move(state->pending.front());
            state->pending.pop_front();
        }
        try {
            work();
        } catch (const std::exception& error) {
            qCWarning(Log::kit).noquote() << QStringLiteral("[%1] work failed: %2").arg(state->label, QString::fromUtf8(error.what()));
        } catch (...) {
            qCWarning(Log::kit).noquote() << QStringLiteral("[%1] work failed").arg(state->label);
        }
    }
    currentQueue = nullptr;
}

} // namespace VeskKitCore
