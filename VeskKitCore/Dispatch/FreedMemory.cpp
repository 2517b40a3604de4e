/*
 * Trims the C heap on the background queue, merging requests made before the trim starts.
 */
#include "VeskKitCore/Dispatch/FreedMemory.h"

#include "VeskKitCore/Dispatch/Dispatch.h"

#include <atomic>

#include <malloc.h>

namespace VeskKitCore {

namespace {
std::atomic<bool> handBackWaiting{false};
} // namespace

void handBackFreedMemory()
{
    if (handBackWaiting.exchange(true))
        return;
    inBackground([] {
        // Cleared before trimming, so a request made during the trim queues another.
        handBackWaiting.store(false);
        ::malloc_trim(0);
    });
}

} // namespace VeskKitCore
