#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Tolva {

// Numbers distinct keys in the order they are first seen. The keys' bytes share one buffer and the
// table is open-addressed, so adding a key seldom allocates: a node per key cost more than the rest
// of the album grouping.
class KeyNumbers {
public:
    // The key's number, and whether the key is new.
    std::pair<std::size_t, bool> numberOf(std::string_view key)
    {
        if ((count_ + 1) * 2 > slots_.size())
            grow();
        const std::size_t hash = std::hash<std::string_view>{}(key);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t index = hash & mask;; index = (index + 1) & mask) {
            Slot& slot = slots_[index];
            if (slot.number == empty) {
                slot = {hash, texts_.size(), key.size(), count_};
                texts_.append(key);
                return {count_++, true};
            }
            if (slot.hash == hash && textOf(slot) == key)
                return {slot.number, false};
        }
    }

private:
    static constexpr std::size_t empty = std::size_t(-1);
    struct Slot {
        std::size_t hash = 0;
        std::size_t offset = 0;
        std::size_t length = 0;
        std::size_t number = empty;
    };

    std::string_view textOf(const Slot& slot) const { return std::string_view(texts_).substr(slot.offset, slot.length); }

    void grow()
    {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(std::max<std::size_t>(256, old.size() * 2), Slot{});
        const std::size_t mask = slots_.size() - 1;
        for (const Slot& slot : old) {
            if (slot.number == empty)
                continue;
            std::size_t index = slot.hash & mask;
            while (slots_[index].number != empty)
                index = (index + 1) & mask;
            slots_[index] = slot;
        }
    }

    std::vector<Slot> slots_;
    std::string texts_;
    std::size_t count_ = 0;
};

} // namespace Tolva
