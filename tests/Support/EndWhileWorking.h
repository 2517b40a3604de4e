#pragma once

#include <atomic>
#include <cstdlib>
#include <thread>

namespace TestSupport {

// Ends the process (static destructors and all) while a detached worker repeats `step` without pause,
// once it has done so a thousand times: for a death test's child, which must exit 0.
template <class Step>
[[noreturn]] void endWhileAWorkerRepeats(Step step)
{
    static std::atomic<int> repeats{0};
    std::thread([step] {
        for (;;) {
            if (step())
                ++repeats;
        }
    }).detach();
    while (repeats.load() < 1000)
        std::this_thread::yield();
    std::exit(0);
}

} // namespace TestSupport
