#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>

namespace Tolva {

// When an import adds the songs it holds. Every add is one change the library announces, and each
// announcement makes the library's readers (the window's lists, the search, the dynamic lists) look at
// the whole library again, so a long import adds seldom: once `interval` has passed since it started
// or since its last add, with at least `least` songs in hand; or at once when `most` are held, which
// bounds the memory and the length of the last add. An import shorter than the interval adds once.
// Used by one import on one thread.
class AddPacing {
public:
    using Clock = std::chrono::steady_clock;

    struct Rules {
        Clock::duration interval = std::chrono::milliseconds(500);
        std::size_t least = 500;
        std::size_t most = 5000;
    };

    AddPacing(Rules rules, Clock::time_point start) : rules_(rules), next_(start + rules.interval) {}

    // Whether the `held` songs go now.
    bool due(std::size_t held, Clock::time_point now) const
    {
        return held >= rules_.most || (held >= rules_.least && now >= next_);
    }

    // An add ended at `now`: the next waits a whole interval.
    void added(Clock::time_point now) { next_ = now + rules_.interval; }

    // What to wait for, holding `held`, before asking again: this many more songs, or `wakeAt`.
    std::size_t awaited(std::size_t held, Clock::time_point now) const
    {
        const std::size_t goal = now >= next_ ? rules_.least : rules_.most;
        return std::max<std::size_t>(1, goal - std::min(held, goal));
    }
    Clock::time_point wakeAt(Clock::time_point now) const { return now >= next_ ? Clock::time_point::max() : next_; }

private:
    Rules rules_;
    Clock::time_point next_;
};

} // namespace Tolva
