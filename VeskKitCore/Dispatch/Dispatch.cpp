/*
 * Routes work either to the current main scheduler or to one process-wide background queue, and
 * lets callers wait for the latter. The exit wait alternates between serving main-thread events
 * and short waits on the background queue and the CPU pool, since work on either may hand more to
 * the other or to the main thread.
 */
#include "VeskKitCore/Dispatch/Dispatch.h"

#include "VeskKitCore/Dispatch/ConcurrentQueue.h"
#include "VeskKitCore/Dispatch/MainScheduler.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QThread>

#include <cmath>
#include <limits>

namespace VeskKitCore {

void onMainQueue(std::function<void()> work)
{
    MainScheduler::current().post(std::move(work));
}

void delay(double seconds, std::function<void()> work)
{
    // Delays that no nanosecond count can hold are clamped rather than left undefined.
    double nanoseconds = std::isfinite(seconds) ? seconds * 1e9 : 0.0;
    // 0.25 s becomes 250000000 ns; negative, infinite and NaN delays become 0. Half the 64-bit
    // range leaves room to add the delay to the current time.
    nanoseconds = std::clamp(nanoseconds, 0.0, static_cast<double>(std::numeric_limits<std::int64_t>::max() / 2));
    MainScheduler::current().postAfter(std::chrono::nanoseconds(static_cast<std::int64_t>(nanoseconds)), std::move(work));
}

namespace {

ConcurrentQueue& backgroundQueue()
{
    // Never destroyed: work may still be handed to it while the process ends.
    static ConcurrentQueue* queue = new ConcurrentQueue(QStringLiteral("tolva.background"), 0);
    return *queue;
}

} // namespace

void inBackground(std::function<void()> work)
{
    backgroundQueue().async(std::move(work));
}

void waitForBackgroundWork()
{
    // The barrier starts only after all earlier items have ended. Called from a background item,
    // it runs inline and waits for nothing.
    backgroundQueue().syncBarrier([] {});
}

bool finishBackgroundWork(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    constexpr auto slice = std::chrono::milliseconds(10);
    for (;;) {
        if (QCoreApplication::instance() && isMainThread())
            QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(slice.count()));
        const auto now = std::chrono::steady_clock::now();
        // Both waits share this end, so a round blocks for about 10 ms at most before events are
        // served again. The last check, given a time already past, only polls for work the
        // background queue added to the pool meanwhile.
        const auto until = std::min(deadline, now + slice);
        // The CPU pool first: background work often waits on it.
        if (cpuPool().waitUntilIdle(until) && backgroundQueue().waitUntilIdle(until) && cpuPool().waitUntilIdle(now))
            return true;
        if (std::chrono::steady_clock::now() >= deadline) {
            qCWarning(Log::kit).noquote() << QStringLiteral("[VeskKitCore] background work still running at exit");
            return false;
        }
    }
}

bool randomBool()
{
    return QRandomGenerator::global()->bounded(2) == 1;
}

bool isMainThread()
{
    // Without an application object the answer is false on every thread.
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace VeskKitCore
