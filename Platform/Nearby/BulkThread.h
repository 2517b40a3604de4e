#pragma once

#include <QString>

#include <atomic>
#include <pthread.h>
#include <functional>
#include <thread>

namespace Tolva::Nearby {

// The thread that owns one bulk connection. `isCurrent` and `label` let TOLVA_ASSERT_ON check that the
// connection is used on it alone. Joined when it goes.
class BulkThread {
public:
    explicit BulkThread(QString label) : label_(std::move(label)) {}
    ~BulkThread() { join(); }

    BulkThread(const BulkThread&) = delete;
    BulkThread& operator=(const BulkThread&) = delete;

    void start(std::function<void()> work)
    {
        thread_ = std::thread([this, work = std::move(work)] {
            id_ = std::this_thread::get_id();
            // Named for profiles and debuggers (15 bytes at most).
            pthread_setname_np(pthread_self(), label_.left(15).toLatin1().constData());
            work();
        });
    }
    void join()
    {
        if (thread_.joinable() && !isCurrent())
            thread_.join();
    }
    bool isCurrent() const noexcept { return id_.load() == std::this_thread::get_id(); }
    const QString& label() const noexcept { return label_; }

private:
    const QString label_;
    std::atomic<std::thread::id> id_{};
    std::thread thread_;
};

} // namespace Tolva::Nearby
