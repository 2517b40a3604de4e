#include "VeskKitCore/Dispatch/CoalescedCall.h"

#include "VeskKitCore/Dispatch/MainScheduler.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <cstdint>
#include <mutex>
#include <optional>

namespace VeskKitCore {

// `waiting` behind `mutex`, taken by any requester and by the delivery on the main thread. The work runs
// on the main thread only, under `running` and outside `mutex`; the call's end takes `running` too, so
// that it waits for work running on another thread and never lets work start after it.
struct CoalescedCall::State {
    State(std::function<void()> work, When when) : work(std::move(work)), when(when) {}

    const std::function<void()> work;
    const When when;
    std::mutex mutex;
    std::optional<std::uint64_t> waiting; // the scheduler installation the delivery was posted under
    std::recursive_mutex running;         // recursive: the work may end its own call
    bool ended = false;                   // behind `running`
};

CoalescedCall::CoalescedCall(std::function<void()> work, When when)
    : state_(std::make_shared<State>(std::move(work), when))
{
}

CoalescedCall::~CoalescedCall()
{
    end();
}

void CoalescedCall::end() const
{
    std::lock_guard lock(state_->running);
    state_->ended = true;
}

void CoalescedCall::request() const
{
    request(state_);
}

void CoalescedCall::requestAfter(std::chrono::nanoseconds delay) const
{
    MainScheduler::current().postAfter(delay, [weak = std::weak_ptr<State>(state_)] {
        if (const auto living = weak.lock())
            request(living);
    });
}

void CoalescedCall::request(const std::shared_ptr<State>& state)
{
    const std::uint64_t installation = MainScheduler::installation();
    {
        std::lock_guard lock(state->mutex);
        if (state->waiting == installation)
            return;
        state->waiting = installation;
    }
    auto deliver = [weak = std::weak_ptr<State>(state), installation] {
        const auto living = weak.lock();
        if (!living)
            return;
        TOLVA_ASSERT_MAIN_THREAD();
        {
            std::lock_guard lock(living->mutex);
            if (living->waiting == installation)
                living->waiting.reset();
        }
        std::lock_guard running(living->running);
        if (!living->ended)
            living->work();
    };
    if (state->when == When::nextTurn)
        MainScheduler::current().post(std::move(deliver));
    else
        MainScheduler::current().postWhenIdle(std::move(deliver));
}

bool CoalescedCall::isPending() const
{
    std::lock_guard lock(state_->mutex);
    return state_->waiting == MainScheduler::installation();
}

} // namespace VeskKitCore
