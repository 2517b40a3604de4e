#include "VeskKitCore/Dispatch/SerialQueue.h"

#include "VeskKitCore/Console.h"

#include <pthread.h>

namespace VeskKitCore {

namespace {
thread_local SerialQueue* currentQueue = nullptr;
}

SerialQueue::SerialQueue(QString label)
    : label_(std::move(label))
{
    thread_ = std::thread([this] { run(); });
    // Linux thread names hold 15 bytes; the suffix of a reverse-domain label is the telling part.
    const QByteArray name = label_.right(15).toUtf8();
    pthread_setname_np(thread_.native_handle(), name.constData());
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach(); // destroyed from its own work: the loop ends by itself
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
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(work));
    }
    wake_.notify_one();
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

void SerialQueue::run()
{
    currentQueue = this;
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
            if (pending_.empty())
                return;
            work = std::move(pending_.front());
            pending_.pop_front();
        }
        try {
            work();
        } catch (const std::exception& error) {
            printLine(QStringLiteral("[%1] work failed: %2").arg(label_, QString::fromUtf8(error.what())));
        } catch (...) {
            printLine(QStringLiteral("[%1] work failed").arg(label_));
        }
    }
}

} // namespace VeskKitCore
