#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace VeskKitCore {

// A queue that runs its work on several threads at once. A barrier item waits until everything
// submitted before it has finished, runs alone, and holds back everything submitted after it.
// Threads start as work arrives, up to the given count, and end after a few idle seconds.
class ConcurrentQueue {
public:
    explicit ConcurrentQueue(QString label, unsigned threadCount = 0); // 0: one per processor
    ~ConcurrentQueue();

    ConcurrentQueue(const ConcurrentQueue&) = delete;
    ConcurrentQueue& operator=(const ConcurrentQueue&) = delete;

    const QString& label() const noexcept { return label_; }

    void async(std::function<void()> work) { enqueue(std::move(work), false); }
    void asyncBarrier(std::function<void()> work) { enqueue(std::move(work), true); }

    template <typename F>
    auto sync(F&& work) -> std::invoke_result_t<F> { return wait(std::forward<F>(work), false); }
    template <typename F>
    auto syncBarrier(F&& work) -> std::invoke_result_t<F> { return wait(std::forward<F>(work), true); }

    bool isCurrent() const noexcept;
    // Whether everything submitted has run by the deadline. Called off the queue: waiting on it from
    // one of its own items would wait on itself.
    bool waitUntilIdle(std::chrono::steady_clock::time_point deadline);
    // The threads that serve the queue now.
    unsigned threadCount() const;

private:
    struct Item {
        std::function<void()> work;
        bool barrier;
    };

    template <typename F>
    auto wait(F&& work, bool barrier) -> std::invoke_result_t<F>
    {
        using R = std::invoke_result_t<F>;
        // Already on the queue: waiting for a slot would wait on ourselves.
        if (isCurrent())
            return std::forward<F>(work)();
        std::packaged_task<R()> task(std::forward<F>(work));
        std::future<R> result = task.get_future();
        enqueue([&task] { task(); }, barrier);
        return result.get();
    }

    void enqueue(std::function<void()> work, bool barrier);
    void run();
    bool mayTakeFront() const;

    QString label_;
    unsigned threadLimit_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable stopped_;
    std::deque<Item> pending_;
    unsigned running_ = 0;  // items being worked on
    unsigned threads_ = 0;  // threads alive
    unsigned waiting_ = 0;  // threads alive and waiting for work
    bool barrierRunning_ = false;
    bool stopping_ = false;
};

// The process's pool for CPU-bound work (tag reads, digests, image work), one thread per processor.
// Never destroyed; its threads end when idle.
ConcurrentQueue& cpuPool();

} // namespace VeskKitCore
