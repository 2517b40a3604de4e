/*
 * Keeps a due time for each observer and one timer for the earliest of them. Adding, removing,
 * starting and stopping re-arm the timer; its timeout reads the position once, calls the due
 * blocks with it and arms again.
 */
#include "TolvaCore/Playback/Player/PositionTicker.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <algorithm>

namespace Tolva {

namespace {
// Observers due within this of each other are served by one timeout.
constexpr auto coalescing = std::chrono::milliseconds(5);
} // namespace

PositionTicker::PositionTicker(std::function<double()> position)
    : position_(std::move(position))
{
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
}

int PositionTicker::add(double intervalSeconds, std::function<void(double)> block)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // The floor of 0.01 seconds keeps a zero or negative interval from re-arming the timer without
    // a pause.
    const auto interval = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(std::max(intervalSeconds, 0.01)));
    const int token = nextToken_++;
    observers_[token] = Observer{interval, std::move(block), Clock::now() + interval};
    arm();
    return token;
}

void PositionTicker::remove(int token)
{
    TOLVA_ASSERT_MAIN_THREAD();
    observers_.erase(token);
    arm();
}

void PositionTicker::setRunning(bool running)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (running == running_)
        return;
    running_ = running;
    const auto now = Clock::now();
    // Due times count from the switch, so a long pause leaves no observer overdue on resuming.
    for (auto& [token, observer] : observers_)
        observer.due = now + observer.interval;
    arm();
}

// Works while stopped too. It leaves the timer as it is: an early timeout finds nobody due and
// arms again.
void PositionTicker::fireAll()
{
    fire([](const Observer&) { return true; });
}

void PositionTicker::tick()
{
    const auto now = Clock::now() + coalescing;
    fire([now](const Observer& observer) { return observer.due <= now; });
    arm();
}

void PositionTicker::fire(const std::function<bool(const Observer&)>& which)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const double position = position_();
    const auto now = Clock::now();
    std::vector<std::function<void(double)>> due;
    for (auto& [token, observer] : observers_)
        if (which(observer)) {
            observer.due = now + observer.interval;
            // The copy keeps a block alive while it runs, even if it removes its own entry. One
            // removed by an earlier block of this round is still called once.
            due.push_back(observer.block);
        }
    // An observer may remove itself or another while being told.
    for (const auto& block : due)
        block(position);
}

void PositionTicker::arm()
{
    if (!running_ || observers_.empty()) {
        timer_.stop();
        return;
    }
    auto first = Clock::time_point::max();
    for (const auto& [token, observer] : observers_)
        first = std::min(first, observer.due);
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(first - Clock::now());
    timer_.start(std::max(wait, std::chrono::milliseconds(0)));
}

} // namespace Tolva
