#pragma once

#include "VeskKitCore/Dispatch/SerialQueue.h"

#include <functional>

namespace Tolva {

// The library's update operations ("Library.updateOperationQueue"): one at a time, in the order added.
// Updates, convergence, file removals and reloads all pass through it so that none overlaps another.
class UpdateOperationQueue {
public:
    UpdateOperationQueue();

    void add(std::function<void()> operation);
    // Blocks until the operations added before have run.
    void drain();

private:
    VeskKitCore::SerialQueue queue_;
};

} // namespace Tolva
