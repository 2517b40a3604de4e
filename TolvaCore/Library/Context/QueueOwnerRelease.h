#pragma once

#include "VeskKitCore/Dispatch/Dispatch.h"

#include <memory>
#include <utility>

namespace Tolva {

// The deleter of an object that owns serial queues (it answers `runsOnOwnQueue()`). Work on such a
// queue may hold the object; were that work to drop the last reference, the object would tear its
// queue down from the queue's own thread. Then, and only then, the object ends on the main queue;
// dropped anywhere else it ends where it is dropped, so no other release hops.
template <class T>
struct QueueOwnerDeleter {
    void operator()(T* object) const
    {
        if (object && object->runsOnOwnQueue())
            VeskKitCore::onMainQueue([object] { delete object; });
        else
            delete object;
    }
};

// Every owner of queues that work may hold is made through this.
template <class T, class... Args>
std::shared_ptr<T> makeQueueOwner(Args&&... args)
{
    return std::shared_ptr<T>(new T(std::forward<Args>(args)...), QueueOwnerDeleter<T>{});
}

// Runs the work with the object when it still lives.
template <class T, class Work>
void withLiving(const std::weak_ptr<T>& weak, Work&& work)
{
    if (const auto object = weak.lock())
        work(*object);
}

} // namespace Tolva
