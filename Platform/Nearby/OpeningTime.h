#pragma once

#include <algorithm>
#include <chrono>

namespace Tolva::Nearby {

// How long a connection may take to open before it is given up. Never zero or less: such a value takes the
// standard time instead, since zero would end every opening at once on a timer and mean "no limit" to a
// socket's receive timeout, and neither is ever what a caller means. A value left out is the standard time.
class OpeningTime {
public:
    static constexpr std::chrono::milliseconds standard{5000};

    constexpr OpeningTime() = default;
    template <typename Rep, typename Period>
    constexpr OpeningTime(std::chrono::duration<Rep, Period> limit) // NOLINT(google-explicit-constructor): a duration is one
        : value_(limit > std::chrono::duration<Rep, Period>::zero()
                     ? std::max(std::chrono::ceil<std::chrono::milliseconds>(limit), std::chrono::milliseconds(1))
                     : standard)
    {
    }

    constexpr std::chrono::milliseconds value() const { return value_; }
    constexpr int milliseconds() const { return static_cast<int>(std::min<long long>(value_.count(), 24LL * 3600 * 1000)); }

    constexpr bool operator==(const OpeningTime&) const = default;

private:
    std::chrono::milliseconds value_ = standard;
};

} // namespace Tolva::Nearby
