#pragma once

#include "VeskKitCore/Dispatch/Dispatch.h"

#include <memory>

namespace Tolva {

// Work on a serial queue that an object owns may hold that object. Were the work to drop the last
// reference, the object (and its queue) would be torn down from the queue's own thread; the last
// reference is handed to the main queue instead.
template <class T>
void releaseOffQueue(std::shared_ptr<T>&& object)
{
    if (object && object.use_count() == 1)
        VeskKitCore::onMainQueue([last = std::move(object)] {});
    object.reset();
}

// Runs the work with the object when it still lives, releasing it as above.
template <class T, class Work>
void withLiving(const std::weak_ptr<T>& weak, Work&& work)
{
    auto object = weak.lock();
    if (!object)
        return;
    work(*object);
    releaseOffQueue(std::move(object));
}

} // namespace Tolva
