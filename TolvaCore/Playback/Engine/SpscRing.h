#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <vector>

namespace Tolva {

// A ring for one producer thread and one consumer thread, without locks; the storage is allocated
// once, before either side runs. clear() only while neither side runs.
template <typename T>
class SpscRing {
public:
    explicit SpscRing(std::size_t capacity) : storage_(capacity + 1) {}

    std::size_t capacity() const { return storage_.size() - 1; }
    std::size_t readable() const
    {
        const std::size_t w = write_.load(std::memory_order_acquire), r = read_.load(std::memory_order_acquire);
        return w >= r ? w - r : storage_.size() - r + w;
    }
    std::size_t writable() const { return capacity() - readable(); }

    std::size_t push(const T* items, std::size_t count)
    {
        const std::size_t n = std::min(count, writable());
        std::size_t w = write_.load(std::memory_order_relaxed);
        for (std::size_t i = 0; i < n; ++i) {
            storage_[w] = items[i];
            w = w + 1 == storage_.size() ? 0 : w + 1;
        }
        write_.store(w, std::memory_order_release);
        return n;
    }
    bool push(const T& item) { return push(&item, 1) == 1; }

    std::size_t pop(T* into, std::size_t count)
    {
        const std::size_t n = std::min(count, readable());
        std::size_t r = read_.load(std::memory_order_relaxed);
        for (std::size_t i = 0; i < n; ++i) {
            into[i] = storage_[r];
            r = r + 1 == storage_.size() ? 0 : r + 1;
        }
        read_.store(r, std::memory_order_release);
        return n;
    }
    // The next item without taking it; false when empty.
    bool peek(T& into) const
    {
        if (readable() == 0)
            return false;
        into = storage_[read_.load(std::memory_order_relaxed)];
        return true;
    }
    void clear()
    {
        read_.store(0, std::memory_order_relaxed);
        write_.store(0, std::memory_order_relaxed);
    }

private:
    std::vector<T> storage_;
    std::atomic<std::size_t> write_{0};
    std::atomic<std::size_t> read_{0};
};

} // namespace Tolva
