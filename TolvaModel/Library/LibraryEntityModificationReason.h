#pragma once

namespace Tolva {

// Why a song reports a change to the library; the report's reason is optional (absent when a change
// has no single cause). The numbers are stable.
enum class LibraryEntityModificationReason {
    favorite = 0,          // isFavorite
    hiddenStatus = 1,      // isHidden
    skippedStatus = 2,     // skipWhenShuffling
    playbackCount = 3,     // playCount (and the library's dateLastPlayed)
    itemStatus = 4,
    metadata = 5,
    secondaryMetadata = 6, // skipCount (and the library's lyrics)
};

} // namespace Tolva
