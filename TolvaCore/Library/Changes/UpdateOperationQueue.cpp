#include "TolvaCore/Library/Changes/UpdateOperationQueue.h"

#include "TolvaCore/Foundation/CoreLabels.h"

namespace Tolva {

UpdateOperationQueue::UpdateOperationQueue()
    : queue_(CoreLabels::queueLabel(QStringLiteral(".tolva.Library.updateOperationQueue")))
{
}

void UpdateOperationQueue::add(std::function<void()> operation)
{
    queue_.async(std::move(operation));
}

void UpdateOperationQueue::drain()
{
    queue_.drain();
}

} // namespace Tolva
