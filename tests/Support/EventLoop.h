#pragma once

#include <chrono>
#include <functional>

namespace TestSupport {

// Spins the Qt event loop until the condition holds or the time runs out; answers the condition.
bool processEventsUntil(const std::function<bool()>& condition,
                        std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

// Spins the Qt event loop until work on the main queue has run `turns` deep: what was posted before the
// call, then what that work posted, and so on. A test's virtual time runs its own queue: nothing to wait.
bool processMainQueueTurns(int turns = 3, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

// Spins the Qt event loop for a while (for work posted through the real main queue).
void processEventsFor(std::chrono::milliseconds duration);

} // namespace TestSupport
