#pragma once

#include "TolvaCore/Playback/Queue/QueueTypes.h"
#include "TolvaModel/Entities/EntityPointers.h"

#include <array>
#include <cstdint>
#include <optional>

namespace Tolva {

// The up next list's three sections, in order: the added songs still to come, the rest of what plays
// after the current song, and what plays again when the queue repeats. At most 42 songs are upcoming,
// and upcoming plus repeated never pass 42.
struct UpNextSections {
    enum Index { added = 0, playingAfter = 1, repeating = 2 };
    static constexpr std::int64_t limit = 42;

    std::array<SongList, 3> songs;
    std::optional<std::int64_t> currentIndex;
    RepeatMode repeatMode = RepeatMode::off;

    // The queue position a row stands for; none without a current song or for a row outside its section.
    std::optional<std::int64_t> queueIndex(int section, std::int64_t row) const;
    std::int64_t rowCount() const;
};

// The added section lists only the added songs after the current one: after a skip back to before the
// added block, the songs between are not in it.
UpNextSections makeUpNextSections(const SongList& active, std::optional<std::int64_t> currentIndex,
                                  std::optional<InstantPlaylist> instantPlaylist, RepeatMode repeatMode);

} // namespace Tolva
