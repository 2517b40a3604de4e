#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

namespace VeskKitCore {

// How long an executor's idle thread waits for work before it ends: 5 s; tests shorten it.
std::chrono::milliseconds idleThreadLifetime() noexcept;
void setIdleThreadLifetime(std::chrono::milliseconds lifetime) noexcept;

// A serial queue on a thread of its own. Work runs in submission order, one item at a time. A sync
// call made from the queue's own thread runs inline, so a queue that waits on itself cannot deadlock.
// The thread starts with the first work and ends after a few idle seconds, so a quiet program keeps
// no thread per queue; state confined to the queue is confined to "whichever thread runs it now".
class SerialQueue {
public:
    explicit SerialQueue(QString label);
    ~SerialQueue(); // runs the work already submitted, then stops

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const QString& label() const noexcept { return label_; }

    void async(std::function<void()> work);

    // Runs the work on the queue and returns its result; an exception thrown by the work reaches the caller.
    template <typename F>
    auto sync(F&& work) -> std::invoke_result_t<F>
    {
        using R = std::invoke_result_t<F>;
        if (isCurrent())
            return std::forward<F>(work)();
        std::packaged_task<R()> task(std::forward<F>(work));
        std::future<R> result = task.get_future();
        enqueue([&task] { task(); });
        return result.get();
    }

    bool isCurrent() const noexcept;
    static SerialQueue* current() noexcept;

    // Blocks until every item submitted before the call has run.
    void drain();

    // Whether a thread serves the queue now.
    bool hasThread() const;

private:
    // Kept by the thread as well, so a queue destroyed by its own work leaves the thread valid state to
    // finish with.
    struct State {
        QString label;
        std::mutex mutex;
        std::condition_variable wake;    // work arrived, or stopping
        std::condition_variable stopped; // the thread ended
        std::deque<std::function<void()>> pending;
        bool stopping = false;
        bool threadRunning = false;
    };

    void enqueue(std::function<void()> work);
    static void run(SerialQueue* queue, std::shared_ptr<State> state);

    QString label_;
    std::shared_ptr<State> state_;
};

} // namespace VeskKitCore
