#pragma once

#include "VeskKitCore/Dispatch/Dispatch.h"

#include <memory>
#include <utility>

namespace VeskKitCore {

// Lets go of the reference on the background queue, so that when it is the last one the caller (the
// GUI thread, or one holding a lock) does not wait while a large value is freed.
template <class Value>
void releaseInBackground(std::shared_ptr<Value> held)
{
    if (held)
        inBackground([held = std::move(held)]() mutable { held.reset(); });
}

} // namespace VeskKitCore
