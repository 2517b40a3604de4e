#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>

namespace BenchSupport {

// Runs the event loop until the condition holds or the seconds have passed; false on time-out. It sleeps
// between events (a tick wakes it for the time limit), so the main thread does not compete with the
// threads being measured for a core.
inline bool spinUntil(const std::function<bool()>& condition, int seconds)
{
    QElapsedTimer timer;
    timer.start();
    QTimer tick;
    tick.start(100);
    while (!condition()) {
        if (timer.elapsed() > seconds * 1000)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace BenchSupport
