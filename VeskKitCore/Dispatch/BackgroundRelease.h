#pragma once

#include "VeskKitCore/Dispatch/Dispatch.h"

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

namespace VeskKitCore {

// A build that makes a great many small blocks (a list's rows for a whole library) runs inside a
// LargeBuild. While one runs, what releaseInBackground is handed waits, and is freed on the background
// queue once the last build has ended: freed beside a build, a large value's blocks make the two
// threads take turns at the allocator, and the build runs several times longer. Any thread; the
// waiting values are held under the gate's own lock.
class LargeBuild {
public:
    LargeBuild();
    ~LargeBuild();
    LargeBuild(const LargeBuild&) = delete;
    LargeBuild& operator=(const LargeBuild&) = delete;

    static bool running();
    // Off the main thread: returns once no build runs, or after `limit`; whether none runs. For work
    // that may start a little later (a search's preparation) so that it does not allocate beside one.
    static bool waitUntilNoneRuns(std::chrono::milliseconds limit);
};

namespace BackgroundReleaseDetail {
void releaseWhenNoLargeBuild(std::function<void()> release);
} // namespace BackgroundReleaseDetail

// Lets go of the reference on the background queue, so that when it is the last one the caller (the
// GUI thread, or one holding a lock) does not wait while a large value is freed; not while a
// LargeBuild runs.
template <class Value>
void releaseInBackground(std::shared_ptr<Value> held)
{
    if (held)
        BackgroundReleaseDetail::releaseWhenNoLargeBuild([held = std::move(held)]() mutable { held.reset(); });
}

} // namespace VeskKitCore
