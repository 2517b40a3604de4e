/*
 * Passes operations to a serial queue of its own and lets callers wait for it.
 */
#include "TolvaCore/Library/Changes/UpdateOperationQueue.h"

#include "TolvaCore/Foundation/CoreLabels.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"

namespace Tolva {

// The database queue is kept by reference, so it must outlive this object.
UpdateOperationQueue::UpdateOperationQueue(const VeskKitCore::SerialQueue& databaseQueue)
    : databaseQueue_(databaseQueue), queue_(CoreLabels::queueLabel(QStringLiteral(".library.updates")))
{
}

void UpdateOperationQueue::add(std::function<void()> operation)
{
    queue_.async(std::move(operation));
}

void UpdateOperationQueue::drain()
{
    TOLVA_ASSERT_NOT_ON(databaseQueue_);
    queue_.drain();
}

} // namespace Tolva
