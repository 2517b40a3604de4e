#include "Tolva/Detail/Coalescer.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

namespace Tolva {

Coalescer::Coalescer(QObject* owner, double delay, std::function<void()> work)
    : owner_(owner), delay_(delay), work_(std::move(work))
{
}

void Coalescer::ask()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (pending_ || !work_)
        return;
    pending_ = true;
    // The coalescer lives as long as its owner: a living owner means a living coalescer.
    VeskKitCore::delay(delay_, [owner = owner_, self = this] {
        if (!owner)
            return;
        self->pending_ = false;
        self->work_();
    });
}

} // namespace Tolva
