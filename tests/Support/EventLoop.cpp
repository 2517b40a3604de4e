// Spins the Qt event loop until a condition holds or time runs out, for work posted to the main queue.
#include "Support/EventLoop.h"

#include "Support/VirtualTime.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/MainScheduler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <memory>

namespace TestSupport {

bool processEventsUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeout.count())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

bool processMainQueueTurns(int turns, std::chrono::milliseconds timeout)
{
    if (dynamic_cast<VirtualTime*>(&VeskKitCore::MainScheduler::current()))
        return true;
    for (int turn = 0; turn < turns; ++turn) {
        // Shared: a marker left behind by a timeout may still run later.
        const auto ran = std::make_shared<std::atomic<bool>>(false);
        VeskKitCore::onMainQueue([ran] { ran->store(true); });
        if (!processEventsUntil([&ran] { return ran->load(); }, timeout))
            return false;
    }
    return true;
}

void processEventsFor(std::chrono::milliseconds duration)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < duration.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

} // namespace TestSupport
