#pragma once

#include <QString>

#include <cstdint>
#include <limits>
#include <optional>

namespace Tolva {

enum class RepeatMode { all, one, off };
QString rawValue(RepeatMode mode);
// "all" and "one"; every other text is off.
RepeatMode repeatModeFromRaw(const QString& raw);

enum class QueueChangeReason { newQueue, inserted, edited, cleared, partiallyCleared };

// The run of songs added with play next or play later, as positions in the playing order.
struct InstantPlaylist {
    std::int64_t initialIndex = 0;
    std::int64_t count = 0;
    std::int64_t lastIndex() const { return initialIndex + count - 1; }
    bool operator==(const InstantPlaylist&) const = default;
};

} // namespace Tolva
