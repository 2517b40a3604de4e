#pragma once

#include "VeskKitCore/Dispatch/ConcurrentQueue.h"

#include <functional>
#include <future>
#include <memory>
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
    }

    void add(std::function<void()> work)
    {
        auto task = std::make_shared<std::packaged_task<void()>>(std::move(work));
        tasks_.push_back(task->get_future());
        if (cpuPool().isCurrent())
            (*task)();
        else
            cpuPool().async([task] { (*task)(); });
    }

    // Returns once every piece has run; throws what the first piece added that failed threw.
    void wait()
    {
        for (const std::future<void>& task : tasks_)
            task.wait();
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
    std::vector<std::future<void>> tasks_;
};

} // namespace VeskKitCore
