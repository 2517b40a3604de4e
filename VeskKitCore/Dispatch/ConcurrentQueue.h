#pragma once

#include <QString>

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

    QString label_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Item> pending_;
    unsigned running_ = 0;
    bool barrierRunning_ = false;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace VeskKitCore
