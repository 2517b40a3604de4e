// Counts allocations made on a thread that asked, so the audio path can be held to making none.
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace PlaybackTesting {
thread_local bool countingAllocations = false;
thread_local long allocationCount = 0;
} // namespace PlaybackTesting

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Under a sanitizer, its allocator tells of every allocation; replacing operator new there would mix
// two allocators.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));

namespace {
void countAllocation(const volatile void*, std::size_t)
{
    if (PlaybackTesting::countingAllocations)
        ++PlaybackTesting::allocationCount;
}
void ignoreFree(const volatile void*) {}
const int installed = __sanitizer_install_malloc_and_free_hooks(countAllocation, ignoreFree);
} // namespace

#else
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
#endif
