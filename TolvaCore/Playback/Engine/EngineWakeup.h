#pragma once

namespace Tolva {

// Tells the main thread that the engine has news (an item began or the end was reached, a decode
// failed, the device went away) without a timer: a counter in the kernel that the main loop watches.
// `notify()` may be called from the real-time render callback: it neither locks nor allocates nor
// waits. `handle()` is what the main loop watches; `acknowledge()` (main thread) empties it.
class EngineWakeup {
public:
    EngineWakeup();
    ~EngineWakeup();
    EngineWakeup(const EngineWakeup&) = delete;
    EngineWakeup& operator=(const EngineWakeup&) = delete;

    void notify() noexcept;
    void acknowledge() noexcept;
    int handle() const noexcept { return fd_; }

private:
    int fd_ = -1;
};

} // namespace Tolva
