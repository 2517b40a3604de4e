#pragma once

#include <atomic>

namespace Tolva {

// The process-wide slot of a role that another subsystem (or a test) installs later; callers fall back
// to a stand-in until then. Reads and writes are safe from any thread.
template <class Role>
class InstalledService {
public:
    static Role* installed() noexcept { return slot().load(std::memory_order_acquire); }
    static void install(Role* service) noexcept { slot().store(service, std::memory_order_release); }
    static Role& orFallback(Role& fallback) noexcept
    {
        Role* service = installed();
        return service ? *service : fallback;
    }

private:
    static std::atomic<Role*>& slot()
    {
        static std::atomic<Role*> service{nullptr};
        return service;
    }
};

} // namespace Tolva
