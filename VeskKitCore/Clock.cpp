#include "VeskKitCore/Clock.h"

#include <atomic>

namespace VeskKitCore {

namespace {
std::atomic<const Clock*> installedClock{nullptr};

// Never destroyed: a worker still reading the time while the process ends must find a whole clock.
const Clock& systemClock()
{
    static const SystemClock* const clock = new SystemClock;
    return *clock;
}
} // namespace

const Clock& Clock::current()
{
    const Clock* clock = installedClock.load(std::memory_order_acquire);
    return clock ? *clock : systemClock();
}

void Clock::install(const Clock* clock)
{
    installedClock.store(clock, std::memory_order_release);
}

} // namespace VeskKitCore
