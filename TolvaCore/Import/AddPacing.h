#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>

namespace Tolva {

// When an import writes and announces the songs it holds. Every announcement is one change of the library,
// which its readers (the window's lists, the search, the dynamic lists) follow, so a long import announces
// seldom: once `interval` (two seconds, as a streamed import's songs are announced) has passed since it
// started or since its last announcement, with at least `least` songs in hand; or at once when `most` are
// held, which bounds the memory. An import shorter than the interval announces once, so the readers that
// follow a large library rebuild their views once for it, not once a batch. The rows are written apart from
// that, `store` at a time as the songs come, so the database works while the files are read and the last
// write after the last file is a short one; a write is a transaction whose commit costs about as much as a
// few hundred rows (every index page it touched goes to the log once), so a batch is large. Used by one
// import on one thread.
class AddPacing {
public:
    using Clock = std::chrono::steady_clock;

    struct Rules {
        Clock::duration interval = std::chrono::seconds(2);
        std::size_t least = 500;
        std::size_t most = 5000;
        std::size_t store = 1000;
    };

    AddPacing(Rules rules, Clock::time_point start) : rules_(rules), next_(start + rules.interval) {}

    // Whether the `held` songs (written or not) are announced now.
    bool due(std::size_t held, Clock::time_point now) const
    {
        return held >= rules_.most || (held >= rules_.least && now >= next_);
    }

    // Whether the songs accepted and not written yet (`unwritten`) are written now.
    bool storeDue(std::size_t unwritten) const { return unwritten >= rules_.store; }
    // What to wait for, with `unwritten` songs not written yet, before a write is due.
    std::size_t awaitedForStore(std::size_t unwritten) const
    {
        return std::max<std::size_t>(1, rules_.store - std::min(unwritten, rules_.store));
    }

    // An announcement ended at `now`: the next waits a whole interval.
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
