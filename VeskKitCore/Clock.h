#pragma once

#include <QDateTime>
#include <chrono>

namespace VeskKitCore {

// The seam through which time rules read the time, so tests can move it by hand.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    virtual std::chrono::steady_clock::time_point monotonicNow() const = 0;

    static const Clock& current();
    // nullptr restores the system clock. The installed clock must outlive its installation.
    static void install(const Clock* clock);
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    std::chrono::steady_clock::time_point monotonicNow() const override { return std::chrono::steady_clock::now(); }
};

} // namespace VeskKitCore
