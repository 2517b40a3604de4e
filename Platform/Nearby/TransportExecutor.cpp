#include "Platform/Nearby/TransportExecutor.h"

#include <QCoreApplication>
#include <QEvent>

#include <atomic>
#include <future>

namespace Tolva::Nearby {

// Lives on the transport thread; any event it gets, once armed, runs the waiting work.
class TransportExecutor::Waker final : public QObject {
public:
    explicit Waker(TransportExecutor& owner) : owner_(owner) {}
    // After the move to the transport thread: the move itself is reported to it on the thread that made it.
    void arm() { armed_.store(true, std::memory_order_release); }
    bool event(QEvent* event) override
    {
        if (!armed_.load(std::memory_order_acquire))
            return QObject::event(event);
        owner_.drain();
        return true;
    }

private:
    TransportExecutor& owner_;
    std::atomic<bool> armed_{false};
};

TransportExecutor::TransportExecutor(QString label) : label_(std::move(label)), thread_(std::make_unique<QThread>())
{
    thread_->setObjectName(label_);
    context_ = new QObject;
    context_->moveToThread(thread_.get());
    waker_ = new Waker(*this);
    waker_->moveToThread(thread_.get());
    waker_->arm();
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
        const QList<QObject*> children = context_->children();
        qDeleteAll(children);
    });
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
    QCoreApplication::postEvent(waker_, new QEvent(QEvent::User));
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
        work();
    }
}

void TransportExecutor::run(const std::function<void()>& work)
{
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
