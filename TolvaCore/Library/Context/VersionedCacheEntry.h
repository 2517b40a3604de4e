#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace Tolva {

// A cached value stamped with the entity-cache version it was built at. The value is shared by every
// reader and never changed in place.
template <class Value>
struct VersionedCacheEntry {
    std::uint64_t version = 0;
    std::shared_ptr<const Value> value;
};

template <class Value>
using VersionedCacheSlot = std::optional<VersionedCacheEntry<Value>>;

} // namespace Tolva
