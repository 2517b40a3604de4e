/*
 * Keeps entries in a list ordered by last use, with a hash from each key to its list node, so
 * finding, reordering and evicting need no scan. A hit in value() moves the entry to the front,
 * insert() adds at the front and evicts from the back.
 */
#pragma once

#include <QHash>

#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <utility>

namespace Tolva {

// A thread-safe least-recently-used map bounded by a count and a total cost. Any thread may call it;
// the one mutex guards the map and the order.
template <typename Key, typename Value>
class BoundedCache {
public:
    BoundedCache(std::size_t countLimit, std::int64_t costLimit) : countLimit_(countLimit), costLimit_(costLimit) {}

    std::optional<Value> value(const Key& key)
    {
        std::lock_guard lock(mutex_);
        auto found = index_.find(key);
        if (found == index_.end())
            return std::nullopt;
        // Splicing relinks the node without copying it, so the iterator held in index_ stays
        // valid.
        order_.splice(order_.begin(), order_, found.value());
        return found.value()->value;
    }

    // Leaves the order alone, so asking does not protect an entry from eviction.
    bool contains(const Key& key) const
    {
        std::lock_guard lock(mutex_);
        return index_.contains(key);
    }

    // An entry costlier than the whole limit is not kept.
    void insert(const Key& key, Value value, std::int64_t cost = 1)
    {
        std::lock_guard lock(mutex_);
        // Erasing first keeps a replaced entry's cost from counting twice; it also means a value
        // that is too costly still removes the old one.
        eraseLocked(key);
        if (cost > costLimit_)
            return;
        order_.push_front(Entry{key, std::move(value), cost});
        index_.insert(key, order_.begin());
        totalCost_ += cost;
        // With a 20 MiB limit and entries of 2,073,600 bytes, ten fit and the eleventh evicts the
        // oldest.
        while (order_.size() > countLimit_ || totalCost_ > costLimit_)
            eraseLocked(order_.back().key);
    }

    void remove(const Key& key)
    {
        std::lock_guard lock(mutex_);
        eraseLocked(key);
    }

    void clear()
    {
        std::lock_guard lock(mutex_);
        order_.clear();
        index_.clear();
        totalCost_ = 0;
    }

    std::size_t count() const
    {
        std::lock_guard lock(mutex_);
        return order_.size();
    }

    std::int64_t totalCost() const
    {
        std::lock_guard lock(mutex_);
        return totalCost_;
    }

private:
    struct Entry {
        Key key;
        Value value;
        std::int64_t cost;
    };

    // The caller must hold mutex_, which is not recursive.
    void eraseLocked(const Key& key)
    {
        auto found = index_.find(key);
        if (found == index_.end())
            return;
        totalCost_ -= found.value()->cost;
        order_.erase(found.value());
        // Erased by iterator because key may refer into the list entry just destroyed, as it does
        // when insert() evicts.
        index_.erase(found);
    }

    const std::size_t countLimit_;
    const std::int64_t costLimit_;
    mutable std::mutex mutex_;
    std::list<Entry> order_;
    QHash<Key, typename std::list<Entry>::iterator> index_;
    std::int64_t totalCost_ = 0;
};

} // namespace Tolva
