#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace PlaybackTesting {
thread_local bool countingAllocations = false;
thread_local long allocationCount = 0;
} // namespace PlaybackTesting

// Counts allocations made on a thread that asked for it; everything else allocates as usual.
void* operator new(std::size_t size)
{
    if (PlaybackTesting::countingAllocations)
        ++PlaybackTesting::allocationCount;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
