#pragma once

#include "TolvaModel/Library/LibrarySection.h"

#include <vector>

namespace Tolva {

// The user's arrangement of library sections ("Library section order"), read again at every call: the
// sections shown as tabs and those reached through More. A missing or mistyped group takes its default
// (shown: artists, albums, songs; More: playlists, genres, years; hidden: composers); a section that no
// group places ends up at the end of More.
struct CompactSectionOrder {
    static std::vector<LibrarySection> shownSections();
    static std::vector<LibrarySection> moreSections();
};

} // namespace Tolva
