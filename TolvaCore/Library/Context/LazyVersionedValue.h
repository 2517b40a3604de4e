#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

namespace Tolva {

// A value fetched through the library and remembered with the entity-cache version of its fetch (none
// when the library was gone). It is current while the version is unchanged, or while both then and
// now there is no library. Guarded, since entities are shared across threads; the fetch itself runs
// without the lock.
template <class T>
class LazyVersionedValue {
public:
    using Stamp = std::optional<std::uint64_t>;

    // The stored value when it is current for `stamp`.
    std::optional<T> currentValue(const Stamp& stamp) const
    {
        std::lock_guard lock(mutex_);
        if (value_ && stamp_ == stamp)
            return value_;
        return std::nullopt;
    }

    void store(T value, const Stamp& stamp)
    {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
        stamp_ = stamp;
    }

    // The current value, or the fetched one stored under `stamp`.
    template <class Fetch>
    T get(const Stamp& stamp, Fetch&& fetch)
    {
        if (auto current = currentValue(stamp))
            return *std::move(current);
        T fetched = fetch();
        store(fetched, stamp);
        return fetched;
    }

private:
    mutable std::mutex mutex_;
    std::optional<T> value_;
    Stamp stamp_;
};

} // namespace Tolva
