#pragma once

#include <QTimer>

#include <chrono>
#include <functional>
#include <map>

namespace Tolva {

// Hands the playing position to its observers, each at the interval it asked for, and only while the
// player plays: a paused or stopped player, or one that nobody observes, runs no timer. One single-shot
// timer is armed for the observer due first. Main thread only.
class PositionTicker {
public:
    explicit PositionTicker(std::function<double()> position);

    int add(double intervalSeconds, std::function<void(double)> block);
    void remove(int token);
    void setRunning(bool running);
    bool isRunning() const { return running_; }
    // Every observer now, whatever their intervals.
    void fireAll();
    bool isTimerActive() const { return timer_.isActive(); }

private:
    using Clock = std::chrono::steady_clock;
    struct Observer {
        Clock::duration interval;
        std::function<void(double)> block;
        Clock::time_point due;
    };

    void tick();
    void arm();
    void fire(const std::function<bool(const Observer&)>& which);

    std::function<double()> position_;
    std::map<int, Observer> observers_;
    int nextToken_ = 1;
    bool running_ = false;
    QTimer timer_;
};

} // namespace Tolva
