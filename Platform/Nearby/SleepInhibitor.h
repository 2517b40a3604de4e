#pragma once

#include <memory>
#include <optional>

namespace Tolva::Nearby {

// Keeps the machine from sleeping while anyone holds a hold, through a logind "sleep:idle" inhibitor on
// the system bus: the first hold asks for it, the last one gone closes it. The calls never block; an
// inhibitor that arrives after the last hold went is closed at once. Without logind nothing happens.
// Main thread only (asserted).
class SleepInhibitor : public std::enable_shared_from_this<SleepInhibitor> {
public:
    static std::shared_ptr<SleepInhibitor> make();
    ~SleepInhibitor();

    // The machine stays awake while the returned hold lives (released on the main thread).
    std::shared_ptr<void> hold();
    int holds() const { return holds_; }

private:
    SleepInhibitor() = default;
    void acquire();
    void release();

    int holds_ = 0;
    bool asking_ = false;
    std::optional<int> descriptor_; // logind's inhibitor: closing it lets the machine sleep
};

} // namespace Tolva::Nearby
