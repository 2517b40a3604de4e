#pragma once

#include <QEvent>
#include <QObject>

#include <atomic>
#include <functional>

namespace VeskKitCore {

// The receiving end of a hand-over to a thread with a Qt event loop. The work itself waits in a queue of
// the owner's under a std::mutex, and only a bare wake-up event travels through Qt's event queue; this
// object never reads the event it gets, so every hand-over is ordered by a lock every tool can see (Qt's
// own locks are invisible to the thread sanitizer). Any event, once armed, runs `drain` on its thread.
class WakeReceiver final : public QObject {
    Q_OBJECT
public:
    explicit WakeReceiver(std::function<void()> drain) : drain_(std::move(drain)) {}

    // Any thread. The wake-up event is made inside Qt, so that nothing of ours writes it on the posting
    // thread: an application-wide event filter reading it on the receiving thread would otherwise look
    // to the thread sanitizer like a race, Qt's event-queue lock being invisible to it.
    static void wake(WakeReceiver* receiver) { QMetaObject::invokeMethod(receiver, "woken", Qt::QueuedConnection); }

    // Armed once it lives on its thread: the thread change itself is delivered to it on the thread that
    // made it, where nothing may run.
    void arm() { armed_.store(true, std::memory_order_release); }

    bool event(QEvent* event) override
    {
        if (!armed_.load(std::memory_order_acquire))
            return QObject::event(event);
        drain_();
        return true;
    }

private:
    // Never runs: `event` takes every event once armed.
    Q_INVOKABLE void woken() {}

    std::function<void()> drain_;
    std::atomic<bool> armed_{false};
};

} // namespace VeskKitCore
