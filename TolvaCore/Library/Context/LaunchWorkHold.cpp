/*
 * Counts the holds in shared state and keeps the work put off meanwhile. Letting a hold go queues
 * its release on the main queue, so the count drops there, later than the letting go, and the
 * release that brings it to zero runs the waiting work.
 */
#include "TolvaCore/Library/Context/LaunchWorkHold.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <utility>

namespace Tolva {

// Shared with the holds, so that a hold let go after the library went does nothing.
struct LaunchWorkHold::State {
    int holds = 0;
    std::vector<std::function<void()>> waiting;
};

LaunchWorkHold::LaunchWorkHold() : state_(std::make_shared<State>()) {}

LaunchWorkHold::~LaunchWorkHold() = default;

void LaunchWorkHold::afterHolds(std::function<void()> work)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (state_->holds > 0) {
        state_->waiting.push_back(std::move(work));
        return;
    }
    work();
}

bool LaunchWorkHold::isHeld() const
{
    TOLVA_ASSERT_MAIN_THREAD();
    return state_->holds > 0;
}

LaunchWorkHold::Hold LaunchWorkHold::hold()
{
    TOLVA_ASSERT_MAIN_THREAD();
    ++state_->holds;
    const std::weak_ptr<State> weak = state_;
    // The pointer is null because only the deleter matters: shared_ptr calls it even for null,
    // once the last copy of this hold goes.
    return Hold(static_cast<void*>(nullptr), [weak](void*) {
        VeskKitCore::onMainQueue([weak] {
            const auto state = weak.lock();
            if (!state || --state->holds > 0)
                return;
            // Work that takes a new hold puts the rest off again.
            auto waiting = std::exchange(state->waiting, {});
            for (std::size_t index = 0; index < waiting.size(); ++index) {
                if (state->holds > 0) {
                    // The rest goes in front of newer work: if A of A, B, C takes a hold and puts
                    // off D, the list becomes B, C, D.
                    state->waiting.insert(state->waiting.begin(), std::make_move_iterator(waiting.begin() + index),
                                          std::make_move_iterator(waiting.end()));
                    return;
                }
                waiting[index]();
            }
        });
    });
}

} // namespace Tolva
