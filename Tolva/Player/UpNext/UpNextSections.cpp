/*
 * Cuts the queue into the added, following and repeated songs, and maps a row in one of them back
 * to its queue position. Both directions count from the current index stored in the result, so the
 * sections describe the queue as it was when they were made.
 */
#include "Tolva/Player/UpNext/UpNextSections.h"

#include <algorithm>

namespace Tolva {

UpNextSections makeUpNextSections(const SongList& active, std::optional<std::int64_t> currentIndex,
                                  std::optional<InstantPlaylist> instantPlaylist, RepeatMode repeatMode)
{
    UpNextSections result;
    result.currentIndex = currentIndex;
    result.repeatMode = repeatMode;
    const auto count = static_cast<std::int64_t>(active.size());
    // Without a valid current song all sections stay empty.
    if (!currentIndex || *currentIndex < 0 || *currentIndex >= count)
        return result;
    const std::int64_t current = *currentIndex;
    if (repeatMode == RepeatMode::one) {
        result.songs[UpNextSections::repeating] = {active[static_cast<std::size_t>(current)]};
        return result;
    }
    // One past the last upcoming song. With song 10 current in a queue of 60 this is 53, so
    // positions 11 to 52 are listed.
    const std::int64_t upcomingEnd = std::min(current + 1 + UpNextSections::limit, count);
    const auto at = [&](std::int64_t index) { return active.begin() + static_cast<std::ptrdiff_t>(index); };

    // Added songs that are still to come and follow the current song directly.
    std::int64_t addedEnd = current + 1;
    // An added block that starts at 8 with 5 songs ends at 13; with song 10 current, 11 and 12
    // remain. The clamp keeps the end between the next song and the upcoming end.
    if (instantPlaylist && instantPlaylist->count > 0 && instantPlaylist->initialIndex <= current + 1)
        addedEnd = std::clamp(instantPlaylist->initialIndex + instantPlaylist->count, current + 1, upcomingEnd);
    result.songs[UpNextSections::added].assign(at(current + 1), at(addedEnd));
    result.songs[UpNextSections::playingAfter].assign(at(addedEnd), at(upcomingEnd));

    if (repeatMode == RepeatMode::all) {
        const std::int64_t upcoming = upcomingEnd - current - 1;
        // Repeats fill the room left: song 15 of 20 leaves 4 upcoming and room for 38, so the
        // whole queue follows, the current song included.
        if (upcoming < UpNextSections::limit)
            result.songs[UpNextSections::repeating].assign(active.begin(), at(std::min(count, UpNextSections::limit - upcoming)));
    }
    return result;
}

std::optional<std::int64_t> UpNextSections::queueIndex(int section, std::int64_t row) const
{
    if (!currentIndex || section < 0 || section > 2 || row < 0 || row >= static_cast<std::int64_t>(songs[section].size()))
        return std::nullopt;
    switch (section) {
    case added:
        return *currentIndex + 1 + row;
    case playingAfter:
        return *currentIndex + 1 + static_cast<std::int64_t>(songs[added].size()) + row;
    default:
        // Repeat one lists just the current song; otherwise the section starts at the queue's
        // first song, so row and position are equal.
        return repeatMode == RepeatMode::one ? *currentIndex : row;
    }
}

std::int64_t UpNextSections::rowCount() const
{
    std::int64_t total = 0;
    for (const auto& section : songs)
        total += static_cast<std::int64_t>(section.size());
    return total;
}

} // namespace Tolva
