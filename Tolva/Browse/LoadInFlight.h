#pragma once

#include <cstdint>
#include <utility>

namespace Tolva {

// A view's reads of the library. A read for a change of the library waits while one runs and is made
// once after it, so a burst of changes (an import announcing its songs) costs one more read of a large
// library, not one each; a read the user asked for (a new query) starts at once, and only the latest
// read started is shown. Held by its view; GUI thread.
class LoadInFlight {
public:
    // Whether a read for a change starts now; if not, one more follows the latest read.
    bool mayStartForChange()
    {
        if (running_)
            again_ = true;
        return !running_;
    }
    // A read starts: its number.
    std::uint64_t start()
    {
        running_ = true;
        return ++latest_;
    }
    // Whether read `number` is the latest started: only its content is shown.
    bool isLatest(std::uint64_t number) const { return number == latest_; }
    // Read `number` has ended, shown or not: whether a read for a change waits for it.
    bool finish(std::uint64_t number)
    {
        if (!isLatest(number))
            return false;
        running_ = false;
        return std::exchange(again_, false);
    }

private:
    std::uint64_t latest_ = 0;
    bool running_ = false;
    bool again_ = false;
};

} // namespace Tolva
