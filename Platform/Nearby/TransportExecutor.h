#pragma once

#include <QObject>
#include <QString>
#include <QThread>

#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

namespace VeskKitCore {
class WakeReceiver;
}

namespace Tolva::Nearby {

// The one thread of the nearby-device transport: sessions, the listener, discovery results and every map
// of them live here, so none of them needs a lock. Its event loop serves the sockets. Checked with
// TOLVA_ASSERT_ON(executor).
class TransportExecutor {
public:
    explicit TransportExecutor(QString label);
    // Runs the work already posted, deletes what was handed to `own`, then ends the thread.
    ~TransportExecutor();

    TransportExecutor(const TransportExecutor&) = delete;
    TransportExecutor& operator=(const TransportExecutor&) = delete;

    const QString& label() const noexcept { return label_; }
    bool isCurrent() const noexcept;

    // Runs the work on the transport thread on a later turn of its loop, in posting order.
    void post(std::function<void()> work);
    // Runs the work there and waits for it; inline when called there. For set-up and tear-down only.
    void run(const std::function<void()>& work);

    // An object that lives on the transport thread: parent for its QObjects.
    QObject* context() const noexcept { return context_; }

private:
    void drain();

    QString label_;
    // Work waits here under a std::mutex, and Qt's event queue carries only a bare wake-up event that is
    // never read, so that the hand-over is one the thread sanitizer sees (Qt's own locks are invisible
    // to it).
    std::mutex mutex_;
    std::deque<std::function<void()>> pending_;
    std::unique_ptr<QThread> thread_;
    QObject* context_ = nullptr; // deleted on the thread as it ends
    VeskKitCore::WakeReceiver* waker_ = nullptr; // likewise; runs the waiting work
    // Set by the thread as it ends: its last touch of this object, ordered for every tool (QThread::wait
    // is invisible to the thread sanitizer).
    std::promise<void> ended_;
};

} // namespace Tolva::Nearby
