#include "VeskKitCore/Dispatch/MainScheduler.h"

#include "VeskKitCore/Dispatch/WakeReceiver.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <deque>
#include <mutex>

namespace VeskKitCore {

namespace {
MainScheduler& qtScheduler()
{
    // Never destroyed: workers may still post while static objects are torn down at exit.
    static QtMainScheduler* instance = new QtMainScheduler;
    return *instance;
}

std::atomic<MainScheduler*> installedScheduler{nullptr};
std::atomic<std::uint64_t> installations{0};

QCoreApplication* application()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        static std::once_flag warned;
        std::call_once(warned, [] { qCWarning(Log::kit).noquote() << QStringLiteral("[VeskKitCore] main-queue work dropped: no application"); });
    }
    return app;
}

bool onMainThread(const QCoreApplication* app)
{
    return QThread::currentThread() == app->thread();
}

// Work posted to the main thread waits in a queue of our own under a std::mutex, and only a bare
// wake-up event travels through Qt's event queue. The hand-over of the work itself is then ordered by a
// lock every tool can see (Qt's own locks are invisible to the thread sanitizer), and the wake-up's
// receiver never reads the event it gets.
class MainHandoff final : public QObject {
public:
    void push(std::function<void()> work, QCoreApplication* app)
    {
        bool wake = false;
        {
            std::lock_guard lock(mutex_);
            pending_.push_back(std::move(work));
            wake = !wakePosted_;
            wakePosted_ = true;
        }
        if (wake)
            WakeReceiver::wake(receiverFor(app));
    }

private:
    WakeReceiver* receiverFor(QCoreApplication* app)
    {
        std::lock_guard lock(receiverMutex_);
        if (!receiver_ || receiverApplication_ != app) {
            // Kept for the process (reachable from here); made on any thread, then handed to the main one.
            receiver_ = new WakeReceiver([this] { drain(); });
            if (receiver_->thread() != app->thread())
                receiver_->moveToThread(app->thread());
            receiver_->arm();
            receiverApplication_ = app;
        }
        return receiver_;
    }

    void drain()
    {
        std::deque<std::function<void()>> work;
        {
            std::lock_guard lock(mutex_);
            work.swap(pending_);
            wakePosted_ = false;
        }
        for (auto& item : work)
            if (item)
                item();
    }

    std::mutex mutex_;
    std::deque<std::function<void()>> pending_;
    bool wakePosted_ = false;
    std::mutex receiverMutex_;
    WakeReceiver* receiver_ = nullptr;
    QCoreApplication* receiverApplication_ = nullptr;
};

MainHandoff& handoff()
{
    static MainHandoff* instance = new MainHandoff; // never destroyed: posts may come until the very end
    return *instance;
}
} // namespace

MainScheduler& MainScheduler::current()
{
    MainScheduler* scheduler = installedScheduler.load(std::memory_order_acquire);
    return scheduler ? *scheduler : qtScheduler();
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
        handoff().push(std::move(work), app);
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
        handoff().push(std::move(arm), app);
}

void QtMainScheduler::postWhenIdle(std::function<void()> work)
{
    QCoreApplication* app = application();
    if (!app)
        return;
    // A zero timer fires once the events already queued have been handled.
    handoff().push([app, work = std::move(work)]() mutable { QTimer::singleShot(0, app, std::move(work)); }, app);
}

} // namespace VeskKitCore
