#pragma once

#include "TolvaCore/Playback/Queue/QueueEvents.h"

#include "VeskKitCore/Dispatch/MainScheduler.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace Tolva {

// Gathers the queue's changes of one turn and emits each kind once on the next turn, in the order the
// kinds first waited. Main thread only, like the queue that owns it; a delivery still waiting when it
// goes never runs.
class QueueEventCoalescer {
public:
    QueueEvents& events() const { return state_->events; }

    void currentItemChanged()
    {
        schedule(&State::currentItemWaiting, [](State& state) { emit state.events.currentItemChanged(); });
    }
    // A reason already waiting this turn is kept: the first edit says what kind of change it was.
    void contentsChanged(QueueChangeReason reason)
    {
        if (schedule(&State::contentsWaiting, [](State& state) { emit state.events.contentsChanged(state.reason); }))
            state_->reason = reason;
    }
    void modesChanged()
    {
        TOLVA_ASSERT_MAIN_THREAD();
        emit state_->events.modesChanged();
    }

private:
    // A waiting delivery is remembered with the scheduler installation it was posted under: one posted to
    // a scheduler since replaced never runs, and must not hold back the changes after it.
    struct State {
        QueueEvents events;
        std::optional<std::uint64_t> currentItemWaiting;
        std::optional<std::uint64_t> contentsWaiting;
        QueueChangeReason reason = QueueChangeReason::edited;
    };

    // Posts the delivery unless one of its kind waits under the scheduler installed now; false when the
    // change joins the one waiting.
    bool schedule(std::optional<std::uint64_t> State::*waiting, void (*tell)(State&))
    {
        TOLVA_ASSERT_MAIN_THREAD();
        const std::uint64_t installation = VeskKitCore::MainScheduler::installation();
        if ((*state_).*waiting == installation)
            return false;
        (*state_).*waiting = installation;
        VeskKitCore::MainScheduler::current().post([weak = std::weak_ptr<State>(state_), waiting, tell] {
            const auto state = weak.lock();
            if (!state)
                return;
            ((*state).*waiting).reset();
            tell(*state);
        });
        return true;
    }

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace Tolva
