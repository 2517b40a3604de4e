#pragma once

#include <functional>
#include <utility>

namespace VeskKitCore {

// The ordinary ways of changing threads. None of the main-queue helpers runs the work at once, also
// when called on the main thread.
void onMainQueue(std::function<void()> work);
void delay(double seconds, std::function<void()> work);
void inBackground(std::function<void()> work);
bool randomBool();

bool isMainThread();

} // namespace VeskKitCore
