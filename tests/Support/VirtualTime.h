#pragma once

#include "VeskKitCore/Clock.h"
#include "VeskKitCore/Dispatch/MainScheduler.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

namespace TestSupport {

// Virtual time for one test: installs a clock and a main scheduler that move only when the test says
// so, so debounces and time rules run without waiting. Work runs on the thread that advances time.
class VirtualTime final : public VeskKitCore::Clock, public VeskKitCore::MainScheduler {
public:
    VirtualTime();
    ~VirtualTime() override;

    QDateTime now() const override;
    std::chrono::steady_clock::time_point monotonicNow() const override;

    void post(std::function<void()> work) override;
    void postAfter(std::chrono::nanoseconds delay, std::function<void()> work) override;
    void postWhenIdle(std::function<void()> work) override;

    // Runs everything due now, including work that running work posts for now.
    void runPending();
    // Moves time forward step by step, running work as it falls due.
    void advance(std::chrono::nanoseconds by);
    void advanceSeconds(double seconds);
    void setNow(const QDateTime& wallClock);
    std::size_t pendingCount() const;
    // How many pieces of work were ever posted: the hops to the main thread.
    std::uint64_t postedCount() const;

private:
    struct Item {
        std::chrono::nanoseconds due;
        std::uint64_t order;
        std::function<void()> work;
    };
    bool runNextDue();

    mutable std::mutex mutex_;
    std::chrono::nanoseconds elapsed_{0};
    QDateTime wallStart_;
    std::chrono::steady_clock::time_point monotonicStart_;
    std::vector<Item> items_;
    std::uint64_t nextOrder_ = 0;
};

} // namespace TestSupport
