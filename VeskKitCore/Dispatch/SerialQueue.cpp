#include "VeskKitCore/Dispatch/SerialQueue.h"

#include "VeskKitCore/Console.h"

#include <pthread.h>

namespace VeskKitCore {

namespace {
thread_local SerialQueue* currentQueue = nullptr;
}

SerialQueue::SerialQueue(QString label)
    : label_(std::move(label))
    , state_(std::make_shared<State>())
{
    state_->label = label_;
    thread_ = std::thread([this, state = state_] { run(this, state); });
    // Linux thread names hold 15 bytes; the suffix of a reverse-domain label is the telling part.
    const QByteArray name = label_.right(15).toUtf8();
    pthread_setname_np(thread_.native_handle(), name.constData());
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_all();
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach(); // destroyed from its own work: the loop finishes on the shared state
    else
        thread_.join();
}

void SerialQueue::async(std::function<void()> work)
{
    enqueue(std::move(work));
}

void SerialQueue::enqueue(std::function<void()> work)
{
    {
        std::lock_guard lock(state_->mutex);
        state_->pending.push_back(std::move(work));
    }
    state_->wake.notify_one();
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

void SerialQueue::run(SerialQueue* queue, std::shared_ptr<State> state)
{
    currentQueue = queue;
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(state->mutex);
            state->wake.wait(lock, [&state] { return state->stopping || !state->pending.empty(); });
            if (state->pending.empty())
                break;
            work = std::move(state->pending.front());
            state->pending.pop_front();
        }
        try {
            work();
        } catch (const std::exception& error) {
            printLine(QStringLiteral("[%1] work failed: %2").arg(state->label, QString::fromUtf8(error.what())));
        } catch (...) {
            printLine(QStringLiteral("[%1] work failed").arg(state->label));
        }
    }
    currentQueue = nullptr;
}

} // namespace VeskKitCore
