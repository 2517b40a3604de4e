#pragma once

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace VeskKitCore {

struct Notification {
    QString name;
    const void* object = nullptr; // the sender, compared by identity only
    QVariantMap userInfo;
};

class NotificationCenter;

// Holding it keeps an observation alive; dropping it ends the observation. Once reset or destroyed,
// the handler is never called again and no call of it is still running on another thread, so the
// handler may use whatever the owner of the token owns.
class NotificationObservation {
public:
    NotificationObservation() = default;
    NotificationObservation(NotificationCenter* center, std::uint64_t token) : center_(center), token_(token) {}
    ~NotificationObservation() { reset(); }
    NotificationObservation(NotificationObservation&& other) noexcept { *this = std::move(other); }
    NotificationObservation& operator=(NotificationObservation&& other) noexcept;
    NotificationObservation(const NotificationObservation&) = delete;
    NotificationObservation& operator=(const NotificationObservation&) = delete;

    void reset();
    bool isActive() const noexcept { return center_ != nullptr; }

private:
    NotificationCenter* center_ = nullptr;
    std::uint64_t token_ = 0;
};

// Synchronous posting on the poster's thread, plus a queue that posts later on the main thread and
// coalesces waiting notifications.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    enum class PostingStyle { asSoonAsPossible, whenIdle };
    enum class Coalescing { none, onName, onSender, onNameAndSender };
    // Combines the user info of a waiting notification with that of a new one that coalesces into it.
    using Merge = std::function<QVariantMap(const QVariantMap& waiting, const QVariantMap& incoming)>;

    NotificationCenter();
    ~NotificationCenter();

    static NotificationCenter& defaultCenter();

    // An empty name or a null object matches every notification.
    [[nodiscard]] NotificationObservation addObserver(const QString& name, const void* object, Handler handler);

    void post(const Notification& notification);
    void post(const QString& name, const void* object = nullptr, const QVariantMap& userInfo = {});

    // Whether someone observes this very name (observers of every name do not count), so a sender can
    // tell a request that nothing would answer.
    bool observes(const QString& name);

    // Without a merge the incoming user info replaces the waiting one; the waiting notification keeps
    // its place in the queue either way.
    void enqueue(Notification notification, PostingStyle style, Coalescing coalescing = Coalescing::onName,
                 Merge merge = {});

    // Posts every waiting notification now, on the calling thread.
    void flushQueue();

private:
    friend class NotificationObservation;
    struct Observer {
        std::uint64_t token;
        QString name;
        const void* object;
        Handler handler;
        std::mutex callsMutex;
        std::condition_variable callsEnded;
        bool active = true;
        // One entry per call running now; a handler that posts again may appear twice.
        std::vector<std::thread::id> callers;
    };
    class Call;
    struct Waiting {
        std::uint64_t id;
        Notification notification;
        Coalescing coalescing;
        // The scheduler installation its delivery was posted under.
        std::uint64_t installation;
    };

    // Waits for calls of the handler running on other threads; a call on this thread (removal from
    // inside the handler) is not waited for.
    void removeObserver(std::uint64_t token);
    void deliverWaiting(std::uint64_t id);
    static bool coalesces(const Waiting& waiting, const Notification& incoming, Coalescing coalescing);

    std::mutex observersMutex_;
    std::vector<std::shared_ptr<Observer>> observers_;
    std::atomic<std::uint64_t> nextToken_{1};

    std::mutex queueMutex_;
    std::vector<Waiting> waiting_;
    std::uint64_t nextWaitingId_ = 1;
    std::shared_ptr<std::atomic<bool>> alive_;
};

} // namespace VeskKitCore
