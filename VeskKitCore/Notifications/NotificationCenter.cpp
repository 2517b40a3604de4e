#include "VeskKitCore/Notifications/NotificationCenter.h"

#include "VeskKitCore/Dispatch/MainScheduler.h"

#include <algorithm>

namespace VeskKitCore {

NotificationObservation& NotificationObservation::operator=(NotificationObservation&& other) noexcept
{
    if (this != &other) {
        reset();
        center_ = std::exchange(other.center_, nullptr);
        token_ = std::exchange(other.token_, 0);
    }
    return *this;
}

void NotificationObservation::reset()
{
    if (center_)
        center_->removeObserver(token_);
    center_ = nullptr;
    token_ = 0;
}

NotificationCenter::NotificationCenter()
    : alive_(std::make_shared<std::atomic<bool>>(true))
{
}

NotificationCenter::~NotificationCenter()
{
    alive_->store(false);
}

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Never destroyed: observers held by other statics may be released after main returns.
    static NotificationCenter* center = new NotificationCenter;
    return *center;
}

NotificationObservation NotificationCenter::addObserver(const QString& name, const void* object, Handler handler)
{
    auto observer = std::make_shared<Observer>();
    observer->token = nextToken_.fetch_add(1);
    observer->name = name;
    observer->object = object;
    observer->handler = std::move(handler);
    const std::uint64_t token = observer->token;
    {
        std::lock_guard lock(observersMutex_);
        observers_.push_back(std::move(observer));
    }
    return NotificationObservation(this, token);
}

void NotificationCenter::removeObserver(std::uint64_t token)
{
    std::lock_guard lock(observersMutex_);
    auto found = std::find_if(observers_.begin(), observers_.end(), [token](const auto& o) { return o->token == token; });
    if (found != observers_.end()) {
        (*found)->active.store(false);
        observers_.erase(found);
    }
}

void NotificationCenter::post(const Notification& notification)
{
    std::vector<std::shared_ptr<Observer>> matching;
    {
        std::lock_guard lock(observersMutex_);
        for (const auto& observer : observers_) {
            if (!observer->name.isEmpty() && observer->name != notification.name)
                continue;
            if (observer->object && observer->object != notification.object)
                continue;
            matching.push_back(observer);
        }
    }
    // Handlers run outside the lock so they may add or remove observers and post again.
    for (const auto& observer : matching) {
        if (observer->active.load())
            observer->handler(notification);
    }
}

void NotificationCenter::post(const QString& name, const void* object, const QVariantMap& userInfo)
{
    post(Notification{name, object, userInfo});
}

bool NotificationCenter::coalesces(const Waiting& waiting, const Notification& incoming, Coalescing coalescing)
{
    const bool sameName = waiting.notification.name == incoming.name;
    const bool sameSender = waiting.notification.object == incoming.object;
    switch (coalescing) {
    case Coalescing::none:
        return false;
    case Coalescing::onName:
        return sameName;
    case Coalescing::onSender:
        return sameSender;
    case Coalescing::onNameAndSender:
        return sameName && sameSender;
    }
    return false;
}

void NotificationCenter::enqueue(Notification notification, PostingStyle style, Coalescing coalescing, Merge merge)
{
    std::uint64_t id = 0;
    {
        std::lock_guard lock(queueMutex_);
        for (Waiting& waiting : waiting_) {
            if (coalesces(waiting, notification, coalescing)) {
                waiting.notification.userInfo = merge ? merge(waiting.notification.userInfo, notification.userInfo)
                                                      : notification.userInfo;
                return;
            }
        }
        id = nextWaitingId_++;
        waiting_.push_back(Waiting{id, std::move(notification), coalescing});
    }
    auto deliver = [this, id, alive = alive_] {
        if (alive->load())
            deliverWaiting(id);
    };
    if (style == PostingStyle::asSoonAsPossible)
        MainScheduler::current().post(std::move(deliver));
    else
        MainScheduler::current().postWhenIdle(std::move(deliver));
}

void NotificationCenter::deliverWaiting(std::uint64_t id)
{
    Notification notification;
    {
        std::lock_guard lock(queueMutex_);
        auto found = std::find_if(waiting_.begin(), waiting_.end(), [id](const Waiting& w) { return w.id == id; });
        if (found == waiting_.end())
            return; // already flushed
        notification = std::move(found->notification);
        waiting_.erase(found);
    }
    post(notification);
}

void NotificationCenter::flushQueue()
{
    std::vector<Waiting> all;
    {
        std::lock_guard lock(queueMutex_);
        all.swap(waiting_);
    }
    for (const Waiting& waiting : all)
        post(waiting.notification);
}

} // namespace VeskKitCore
