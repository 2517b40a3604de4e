#pragma once

#include <mutex>

namespace VeskKitCore {

// Runs the body while holding the mutex and hands back what it answers (by value: nothing guarded
// leaves the lock by reference).
template <class F>
auto locked(std::mutex& mutex, F&& body)
{
    std::lock_guard lock(mutex);
    return body();
}

} // namespace VeskKitCore
