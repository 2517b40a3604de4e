#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace VeskKitCore {

// A piece of deferred work of one owner: asked for from any thread, it runs on the main thread on a later
// turn (or once the events waiting then were handled), once however often it was asked before it ran.
// A request made while the work runs is a new one. Work still waiting when the call goes never runs, nor
// does work posted under a main scheduler since replaced (a request after the replacement posts anew).
// Its end waits for work running on another thread, so an owner that keeps it as a member may go on any
// thread; the work may end its own call.
class CoalescedCall {
public:
    enum class When { nextTurn, whenIdle };

    explicit CoalescedCall(std::function<void()> work, When when = When::nextTurn);
    ~CoalescedCall();
    CoalescedCall(const CoalescedCall&) = delete;
    CoalescedCall& operator=(const CoalescedCall&) = delete;

    // Any thread.
    void request() const;
    // Any thread: a request once the delay, counted from this call, has passed (none if the call went).
    void requestAfter(std::chrono::nanoseconds delay) const;
    // Any thread: whether a request waits for its turn.
    bool isPending() const;
    // Any thread: waits for work running on another thread; no work runs after, whatever was asked.
    // An owner whose destructor takes apart what the work uses calls it first.
    void end() const;

private:
    struct State;
    static void request(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
};

} // namespace VeskKitCore
