#include "VeskKitCore/Dispatch/MainScheduler.h"

#include "VeskKitCore/Console.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace VeskKitCore {

namespace {
QtMainScheduler qtScheduler;
std::atomic<MainScheduler*> installedScheduler{nullptr};
std::atomic<std::uint64_t> installations{0};

QCoreApplication* application()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        static std::once_flag warned;
        std::call_once(warned, [] { printLine(QStringLiteral("[VeskKitCore] main-queue work dropped: no application")); });
    }
    return app;
}

bool onMainThread(const QCoreApplication* app)
{
    return QThread::currentThread() == app->thread();
}
} // namespace

MainScheduler& MainScheduler::current()
{
    MainScheduler* scheduler = installedScheduler.load(std::memory_order_acquire);
    return scheduler ? *scheduler : static_cast<MainScheduler&>(qtScheduler);
}

std::uint64_t MainScheduler::installation()
{
    return installations.load();
}

void MainScheduler::install(MainScheduler* scheduler)
{
    installedScheduler.store(scheduler, std::memory_order_release);
    ++installations;
}

void QtMainScheduler::post(std::function<void()> work)
{
    if (QCoreApplication* app = application())
        QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

void QtMainScheduler::postAfter(std::chrono::nanoseconds delay, std::function<void()> work)
{
    QCoreApplication* app = application();
    if (!app)
        return;
    const auto deadline = std::chrono::steady_clock::now() + delay;
    auto arm = [deadline, app, work = std::move(work)]() mutable {
        const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        QTimer::singleShot(std::max<std::chrono::milliseconds>(remaining, std::chrono::milliseconds(0)),
                           Qt::PreciseTimer, app, std::move(work));
    };
    if (onMainThread(app))
        arm();
    else
        QMetaObject::invokeMethod(app, std::move(arm), Qt::QueuedConnection);
}

void QtMainScheduler::postWhenIdle(std::function<void()> work)
{
    QCoreApplication* app = application();
    if (!app)
        return;
    // A zero timer fires once the events already queued have been handled.
    QMetaObject::invokeMethod(
        app, [app, work = std::move(work)]() mutable { QTimer::singleShot(0, app, std::move(work)); },
        Qt::QueuedConnection);
}

} // namespace VeskKitCore
