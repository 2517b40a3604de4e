#pragma once

#include "TolvaModel/Library/LibrarySection.h"

#include <vector>

namespace Tolva {

// The user's arrangement of the library sections under "Library section order": the sections shown as
// tabs, those reached through More, and the hidden ones. Read again at every call, from whatever the
// setting holds (another version's or another device's value included): a missing or mistyped group
// takes its default (shown: artists, albums, songs; More: playlists, genres, years; hidden: composers),
// names of no section are passed over, each section stands in the first group that places it (shown,
// then More, then hidden) and once, and a section no group places ends up at the end of More. The
// stored value itself is left as it is. Any thread.
struct LibrarySectionOrder {
    struct Groups {
        std::vector<LibrarySection> shown;
        std::vector<LibrarySection> more;
        std::vector<LibrarySection> hidden;
        bool operator==(const Groups& other) const = default;
    };

    static Groups current();
    static std::vector<LibrarySection> shownSections() { return current().shown; }
    static std::vector<LibrarySection> moreSections() { return current().more; }
    static std::vector<LibrarySection> hiddenSections() { return current().hidden; }
    // The order in which sections no group places join More.
    static const std::vector<LibrarySection>& availableSections();

    // Writes all three groups, unless they are what the setting already resolves to; answers whether
    // it wrote.
    static bool saveIfChanged(const Groups& groups);
};

} // namespace Tolva
