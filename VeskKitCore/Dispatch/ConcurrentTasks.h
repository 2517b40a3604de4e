#pragma once

#include "VeskKitCore/Dispatch/ConcurrentQueue.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

namespace VeskKitCore {

// Pieces of one computation run on the CPU pool while their caller goes on; what they write must outlive
// them, so the end of this object waits for every piece. Begun on one of the pool's own threads, where
// waiting for the pool could wait for itself, each piece runs at once instead. One caller thread.
class ConcurrentTasks {
public:
    ConcurrentTasks() = default;
    ConcurrentTasks(const ConcurrentTasks&) = delete;
    ConcurrentTasks& operator=(const ConcurrentTasks&) = delete;
    ~ConcurrentTasks()
    {
        for (const std::future<void>& task : tasks_)
            task.wait();
        awaitReleases();
    }

    void add(std::function<void()> work)
    {
        auto task = std::make_shared<std::packaged_task<void()>>(std::move(work));
        tasks_.push_back(task->get_future());
        if (cpuPool().isCurrent()) {
            (*task)();
            return;
        }
        {
            std::lock_guard lock(releases_->mutex);
            ++releases_->held;
        }
        // Let go when the piece has run, or with it when the pool drops it unrun.
        std::shared_ptr<void> hold(nullptr, [releases = releases_](void*) {
            std::lock_guard lock(releases->mutex);
            --releases->held;
            releases->released.notify_all();
        });
        cpuPool().async([task = std::move(task), hold = std::move(hold)]() mutable {
            (*task)();
            // The piece and what it threw are let go before the caller goes on: the caller then frees them
            // itself, after it has read them.
            task.reset();
            hold.reset();
        });
    }

    // Returns once every piece has run; throws what the first piece added that failed threw.
    void wait()
    {
        for (const std::future<void>& task : tasks_)
            task.wait();
        awaitReleases();
        for (std::future<void>& task : std::exchange(tasks_, {}))
            task.get();
    }

    // Runs `count` pieces, `work(index)` each, and waits for them.
    static void perform(std::size_t count, const std::function<void(std::size_t index)>& work)
    {
        ConcurrentTasks tasks;
        for (std::size_t index = 0; index < count; ++index)
            tasks.add([&work, index] { work(index); });
        tasks.wait();
    }

private:
    // How many pieces the pool's threads still hold, each past its end until it lets its piece go.
    struct Releases {
        std::mutex mutex;
        std::condition_variable released;
        std::size_t held = 0;
    };

    void awaitReleases()
    {
        std::unique_lock lock(releases_->mutex);
        releases_->released.wait(lock, [this] { return releases_->held == 0; });
    }

    std::vector<std::future<void>> tasks_;
    std::shared_ptr<Releases> releases_ = std::make_shared<Releases>();
};

} // namespace VeskKitCore
