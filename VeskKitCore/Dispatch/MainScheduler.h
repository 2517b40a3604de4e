#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace VeskKitCore {

// How work reaches the main thread. The program uses the Qt event loop; tests install a scheduler
// of virtual time so that debounces run without waiting.
class MainScheduler {
public:
    virtual ~MainScheduler() = default;

    // Runs the work on the main thread on a later turn of the loop, in posting order.
    virtual void post(std::function<void()> work) = 0;
    // Runs the work on the main thread once the delay, counted from this call, has passed.
    virtual void postAfter(std::chrono::nanoseconds delay, std::function<void()> work) = 0;
    // Runs the work on the main thread once the events waiting now have been handled.
    virtual void postWhenIdle(std::function<void()> work) = 0;

    static MainScheduler& current();
    // nullptr restores the Qt scheduler. The installed scheduler must outlive its installation.
    static void install(MainScheduler* scheduler);
    // Moves at every installation: work posted under an earlier one may never run.
    static std::uint64_t installation();
};

class QtMainScheduler final : public MainScheduler {
public:
    void post(std::function<void()> work) override;
    void postAfter(std::chrono::nanoseconds delay, std::function<void()> work) override;
    void postWhenIdle(std::function<void()> work) override;
};

} // namespace VeskKitCore
