#pragma once

#include "VeskKitCore/Dispatch/SerialQueue.h"

#include <functional>

namespace Tolva {

// The library's update operations ("tolva.library.updates"): one at a time, in the order added.
// Updates, convergence, file removals and reloads all pass through it so that none overlaps another.
//
// Waits between the library's queues go one way: work here may wait for the database queue, work on
// the database queue never waits for this one (asserted), so the two never wait on each other.
class UpdateOperationQueue {
public:
    explicit UpdateOperationQueue(const VeskKitCore::SerialQueue& databaseQueue);

    void add(std::function<void()> operation);
    // Blocks until the operations added before have run.
    void drain();
    bool isCurrent() const noexcept { return queue_.isCurrent(); }

private:
    const VeskKitCore::SerialQueue& databaseQueue_;
    VeskKitCore::SerialQueue queue_;
};

} // namespace Tolva
