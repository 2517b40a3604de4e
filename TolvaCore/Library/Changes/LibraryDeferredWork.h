#pragma once

#include "VeskKitCore/Dispatch/CoalescedCall.h"

#include <array>
#include <cstddef>
#include <functional>

namespace Tolva {

// The library's own deferred work: asked for from any thread, each piece runs on the main thread on a
// later turn (the save once the events waiting then were handled), once however often it was asked
// before it ran. What each piece does is handed over by the library while it is built, on the main
// thread, before any turn can run it.
class LibraryDeferredWork {
public:
    enum class Work : std::size_t { update, convergence, save, utilityLists };
    static constexpr std::size_t workCount = 4;

    LibraryDeferredWork();
    LibraryDeferredWork(const LibraryDeferredWork&) = delete;
    LibraryDeferredWork& operator=(const LibraryDeferredWork&) = delete;

    // Any thread.
    void request(Work work) const;
    bool isPending(Work work) const;
    // Main thread, while the library is built.
    void perform(Work work, std::function<void()> handler);

private:
    void run(Work work) const;

    std::array<std::function<void()>, workCount> handlers_; // main thread
    std::array<VeskKitCore::CoalescedCall, workCount> calls_;
};

} // namespace Tolva
