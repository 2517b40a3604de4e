#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace Tolva {

// Holds the launch's background passes over every song (the library folder pass with its clean-ups,
// the file check, the validation, the one-shot tasks, the smart lists' first answers, the search's
// preparation) while a launch import runs, so that they do not share the machine and the database
// with it; they run in the order they were put off once the last hold is let go. The window stays
// usable meanwhile: a search asks the database, or prepares itself when asked.
//
// Main thread only; a hold may be let go on any thread (the release hops to the main queue).
class LaunchWorkHold {
public:
    LaunchWorkHold();
    ~LaunchWorkHold();
    LaunchWorkHold(const LaunchWorkHold&) = delete;
    LaunchWorkHold& operator=(const LaunchWorkHold&) = delete;

    // Puts the work off until no hold is kept; runs it at once otherwise.
    void afterHolds(std::function<void()> work);
    bool isHeld() const;
    // Kept while the work is put off; letting the last one go runs what waited, in order.
    using Hold = std::shared_ptr<void>;
    Hold hold();

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace Tolva
