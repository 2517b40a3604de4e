#include "VeskKitCore/Dispatch/ConcurrentQueue.h"

#include "VeskKitCore/Console.h"

namespace VeskKitCore {

namespace {
thread_local const ConcurrentQueue* currentConcurrentQueue = nullptr;
}

ConcurrentQueue::ConcurrentQueue(QString label, unsigned threadCount)
    : label_(std::move(label))
{
    if (threadCount == 0)
        threadCount = std::max(2u, std::thread::hardware_concurrency());
    threads_.reserve(threadCount);
    for (unsigned i = 0; i < threadCount; ++i)
        threads_.emplace_back([this] { run(); });
}

ConcurrentQueue::~ConcurrentQueue()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_)
        thread.join();
}

bool ConcurrentQueue::isCurrent() const noexcept
{
    return currentConcurrentQueue == this;
}

void ConcurrentQueue::enqueue(std::function<void()> work, bool barrier)
{
    {
        std::lock_guard lock(mutex_);
        pending_.push_back({std::move(work), barrier});
    }
    wake_.notify_all();
}

void ConcurrentQueue::run()
{
    currentConcurrentQueue = this;
    for (;;) {
        Item item;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] {
                if (pending_.empty())
                    return stopping_;
                if (barrierRunning_)
                    return false;
                return !pending_.front().barrier || running_ == 0;
            });
            if (pending_.empty())
                return;
            item = std::move(pending_.front());
            pending_.pop_front();
            ++running_;
            barrierRunning_ = item.barrier;
        }
        try {
            item.work();
        } catch (const std::exception& error) {
            printLine(QStringLiteral("[%1] work failed: %2").arg(label_, QString::fromUtf8(error.what())));
        } catch (...) {
            printLine(QStringLiteral("[%1] work failed").arg(label_));
        }
        {
            std::lock_guard lock(mutex_);
            --running_;
            if (item.barrier)
                barrierRunning_ = false;
        }
        wake_.notify_all();
    }
}

} // namespace VeskKitCore
