#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <iterator>
#include <limits>
#include <mutex>
#include <utility>

namespace Tolva {

// Hands items from producer threads to one consumer. At most `capacity` items wait: a producer that
// finds the queue full waits until the consumer takes, so a slow consumer bounds the memory instead of
// letting every item pile up. A producer wakes the consumer only once as many items wait as it asked
// for (not for every item, which would have it wake and sleep again per item), and does so while the
// lock is held, so once the consumer sees the end no producer touches this again.
template <class Item, class Ending>
class BoundedHandOver {
public:
    explicit BoundedHandOver(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {}

    void push(Item item)
    {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [this] { return items_.size() < capacity_; });
        items_.push_back(std::move(item));
        if (items_.size() >= awaited_)
            wake_.notify_one();
    }

    // After the last push: what the producers end with.
    void finish(Ending ending)
    {
        const std::lock_guard lock(mutex_);
        ending_ = std::move(ending);
        finished_ = true;
        wake_.notify_one();
    }

    // Everything waiting (after what `into` holds) once at least `atLeast` items (at most the
    // capacity) wait, the producers finished, or `until` came; false once they finished and nothing
    // was waiting.
    bool take(std::deque<Item>& into, std::size_t atLeast,
              std::chrono::steady_clock::time_point until = std::chrono::steady_clock::time_point::max())
    {
        std::unique_lock lock(mutex_);
        const std::size_t wanted = std::clamp<std::size_t>(atLeast, 1, capacity_);
        const auto ready = [&] { return finished_ || items_.size() >= wanted; };
        awaited_ = wanted;
        if (until == std::chrono::steady_clock::time_point::max())
            wake_.wait(lock, ready);
        else
            wake_.wait_until(lock, until, ready);
        awaited_ = noConsumerWaiting;
        const bool taken = !items_.empty();
        if (into.empty()) {
            into.swap(items_);
        } else {
            std::move(items_.begin(), items_.end(), std::back_inserter(into));
            items_.clear();
        }
        room_.notify_all();
        return taken || !finished_;
    }

    Ending ending()
    {
        const std::lock_guard lock(mutex_);
        return std::move(ending_);
    }

private:
    static constexpr std::size_t noConsumerWaiting = std::numeric_limits<std::size_t>::max();

    const std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable room_;
    std::deque<Item> items_;
    Ending ending_{};
    bool finished_ = false;
    // How many waiting items the consumer waits for (guarded by the mutex).
    std::size_t awaited_ = noConsumerWaiting;
};

} // namespace Tolva
