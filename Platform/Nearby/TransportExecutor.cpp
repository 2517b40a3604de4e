/*
 * Runs posted work in order on a thread of its own. post queues the work under the mutex and wakes
 * the thread, where drain empties the queue; run does the same and waits. The destructor deletes
 * the context's children on the thread, then ends it.
 */
#include "Platform/Nearby/TransportExecutor.h"

#include "VeskKitCore/Dispatch/WakeReceiver.h"

#include <QCoreApplication>

namespace Tolva::Nearby {

TransportExecutor::TransportExecutor(QString label) : label_(std::move(label)), thread_(std::make_unique<QThread>())
{
    thread_->setObjectName(label_);
    context_ = new QObject;
    context_->moveToThread(thread_.get());
    auto* waker = new VeskKitCore::WakeReceiver([this] { drain(); });
    waker->moveToThread(thread_.get());
    waker->arm();
    waker_ = waker;
    // Direct, so the deletions happen on the ending thread itself; its event loop is over and
    // would not deliver a queued call.
    QObject::connect(thread_.get(), &QThread::finished, context_,
                     [this] {
                         delete context_;
                         delete waker_;
                         ended_.set_value();
                     },
                     Qt::DirectConnection);
    thread_->start();
}

TransportExecutor::~TransportExecutor()
{
    // Children of the context (sessions, listener) go while their thread still runs.
    run([this] {
        // A copy, since each deletion takes the child out of the context's own list.
        const QList<QObject*> children = context_->children();
        qDeleteAll(children);
    });
    // The destructor has to run on another thread, as it waits for this one to end.
    thread_->quit();
    thread_->wait();
    ended_.get_future().wait();
}

bool TransportExecutor::isCurrent() const noexcept
{
    return QThread::currentThread() == thread_.get();
}

void TransportExecutor::post(std::function<void()> work)
{
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(work));
    }
    VeskKitCore::WakeReceiver::wake(waker_);
}

void TransportExecutor::drain()
{
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(mutex_);
            if (pending_.empty())
                return;
            work = std::move(pending_.front());
            pending_.pop_front();
        }
        // Run with the lock let go, so the work may itself call post without a deadlock.
        work();
    }
}

void TransportExecutor::run(const std::function<void()>& work)
{
    // Waiting here for its own queue would block the thread forever.
    if (isCurrent())
        return work();
    std::promise<void> done;
    post([&] {
        work();
        done.set_value();
    });
    done.get_future().wait();
}

} // namespace Tolva::Nearby
