#pragma once

namespace PlaybackTesting {
// Set on a thread to count the allocations it makes through operator new.
extern thread_local bool countingAllocations;
extern thread_local long allocationCount;
} // namespace PlaybackTesting
