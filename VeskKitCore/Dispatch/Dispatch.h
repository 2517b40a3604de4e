#pragma once

#include <functional>
#include <utility>

namespace VeskKitCore {

// The ordinary ways of changing threads. None of the main-queue helpers runs the work at once, also
// when called on the main thread.
void onMainQueue(std::function<void()> work);
// The former name of onMainQueue, kept only until its last caller moves.
[[deprecated("use onMainQueue")]] inline void onMainDispatchQueue(std::function<void()> work)
{
    onMainQueue(std::move(work));
}
void delay(double seconds, std::function<void()> work);
void inBackground(std::function<void()> work);
bool randomBool();

bool isMainThread();

} // namespace VeskKitCore
