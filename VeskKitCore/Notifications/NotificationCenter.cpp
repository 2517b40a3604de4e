/*
 * Delivers notifications to registered observers, at once on the posting thread or later through a
 * queue whose deliveries are handed to MainScheduler. Both ways end in post(), which collects the
 * matching observers under observersMutex_ and runs their handlers after releasing it. Each
 * running handler is listed in its observer through a Call, and removeObserver() reads that list
 * to wait for other threads. The queue has a mutex of its own, and its entries are taken out by
 * whichever of deliverWaiting() and flushQueue() comes first.
 */
#include "VeskKitCore/Notifications/NotificationCenter.h"

#include "VeskKitCore/Dispatch/MainScheduler.h"

#include <algorithm>

namespace VeskKitCore {

NotificationObservation& NotificationObservation::operator=(NotificationObservation&& other) noexcept
{
    if (this != &other) {
        // Ends the observation held so far before taking over the other one; this can block while
        // its handler runs on another thread.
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
    // Tokens are handed out from 1, so 0 belongs to no observer.
    token_ = 0;
}

NotificationCenter::NotificationCenter()
    : alive_(std::make_shared<std::atomic<bool>>(true))
{
}

NotificationCenter::~NotificationCenter()
{
    // Deliveries still held by the scheduler share ownership of this flag, so they can read it
    // after the center is gone and then do nothing.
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
    // Read here because the move into the list leaves observer null.
    const std::uint64_t token = observer->token;
    {
        std::lock_guard lock(observersMutex_);
        observers_.push_back(std::move(observer));
    }
    return NotificationObservation(this, token);
}

// A call of one observer's handler in progress on this thread; none starts once the observer is removed.
class NotificationCenter::Call {
public:
    explicit Call(Observer& observer) : observer_(observer)
    {
        std::lock_guard lock(observer_.callsMutex);
        // Read under the mutex that removeObserver() holds while clearing it: either this call is
        // listed first and the removal waits for it, or it sees false and the handler does not
        // run.
        entered_ = observer_.active;
        if (entered_)
            observer_.callers.push_back(std::this_thread::get_id());
    }
    ~Call()
    {
        if (!entered_)
            return;
        {
            std::lock_guard lock(observer_.callsMutex);
            // Takes out one entry only. When a handler on thread A posts to itself again, callers
            // is {A, A}, and the inner call's end leaves {A} for the outer one.
            const auto mine = std::find(observer_.callers.begin(), observer_.callers.end(), std::this_thread::get_id());
            observer_.callers.erase(mine);
        }
        observer_.callsEnded.notify_all();
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    bool entered() const noexcept { return entered_; }

private:
    Observer& observer_;
    bool entered_ = false;
};

bool NotificationCenter::observes(const QString& name)
{
    std::lock_guard lock(observersMutex_);
    // The empty name is refused first, since it would otherwise equal the stored name of observers
    // of every name.
    return !name.isEmpty() && std::any_of(observers_.begin(), observers_.end(), [&](const auto& observer) {
        return observer->name == name;
    });
}

void NotificationCenter::removeObserver(std::uint64_t token)
{
    std::shared_ptr<Observer> removed;
    {
        std::lock_guard lock(observersMutex_);
        auto found = std::find_if(observers_.begin(), observers_.end(), [token](const auto& o) { return o->token == token; });
        if (found == observers_.end())
            return;
        // Keeps the observer alive for the wait below, which runs without observersMutex_ so that
        // handlers still in progress can add, remove or post.
        removed = std::move(*found);
        observers_.erase(found);
    }
    const auto self = std::this_thread::get_id();
    std::unique_lock lock(removed->callsMutex);
    removed->active = false;
    // With callers {A, B} and the removal made on A, this waits for B to leave and returns with A
    // still listed; waiting for A would never end.
    removed->callsEnded.wait(lock, [&] {
        return std::all_of(removed->callers.begin(), removed->callers.end(), [&](auto id) { return id == self; });
    });
}

void NotificationCenter::post(const Notification& notification)
{
    // A snapshot: an observer added by a handler does not get this notification, and one removed
    // before its turn is turned away by Call.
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
        Call call(*observer);
        if (call.entered())
            observer->handler(notification);
    }
}

void NotificationCenter::post(const QString& name, const void* object, const QVariantMap& userInfo)
{
    post(Notification{name, object, userInfo});
}

// The mode is the incoming request's, so an entry queued with none can still absorb a later onName
// request. Two null senders count as the same sender.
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
        // A delivery posted to a scheduler that has since been replaced never runs: nothing may
        // coalesce into it and wait forever.
        const std::uint64_t installation = MainScheduler::installation();
        std::erase_if(waiting_, [&](const Waiting& waiting) { return waiting.installation != installation; });
        for (Waiting& waiting : waiting_) {
            if (coalesces(waiting, notification, coalescing)) {
                // Only the user info changes: a match on name keeps the waiting sender, a match on
                // sender the waiting name. merge runs with queueMutex_ held, so it must not call
                // enqueue() or flushQueue() on this center.
                waiting.notification.userInfo = merge ? merge(waiting.notification.userInfo, notification.userInfo)
                                                      : notification.userInfo;
                // The delivery already scheduled for the waiting entry carries the new data too,
                // so the style of this request has no effect.
                return;
            }
        }
        id = nextWaitingId_++;
        waiting_.push_back(Waiting{id, std::move(notification), coalescing, installation});
    }
    // Captures the id rather than the notification, because later requests may still change the
    // entry's user info before it is delivered.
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
        // Moved out and erased under the lock, then posted after it is released, so handlers may
        // enqueue again.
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
        // Notifications enqueued by handlers during the flush land in the emptied list and wait
        // for their own delivery. Deliveries scheduled for the entries taken here find no matching
        // id and return.
        all.swap(waiting_);
    }
    for (const Waiting& waiting : all)
        post(waiting.notification);
}

} // namespace VeskKitCore
