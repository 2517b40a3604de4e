#pragma once

#include <utility>

namespace Tolva {

// A view's reads of the library, one at a time: a reload asked while one runs is made once, after it,
// so a burst of the library's changes (an import announcing its songs) costs one more read of a large
// library, not one each. Held by its view; GUI thread.
class LoadInFlight {
public:
    // Whether to start a read now; if not, one more follows the running one.
    bool start()
    {
        if (running_) {
            again_ = true;
            return false;
        }
        running_ = true;
        return true;
    }
    // The running read has ended, installed or not: whether to read once more.
    bool finish()
    {
        running_ = false;
        return std::exchange(again_, false);
    }

private:
    bool running_ = false;
    bool again_ = false;
};

} // namespace Tolva
