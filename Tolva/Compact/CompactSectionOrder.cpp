/*
 * Reads the user's groups of library sections from the stored dictionary and turns them into the
 * list for the tabs and the list for More. Each group is parsed apart, so a mistyped one falls
 * back to its default without disturbing the others. More is then completed with the sections
 * found in none of the three groups, so a section missing from the stored order can still be
 * reached.
 */
#include "Tolva/Compact/CompactSectionOrder.h"

#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "VeskKitCore/Defaults/Defaults.h"

#include <algorithm>

namespace Tolva {

namespace {

using VeskKitCore::Defaults;
using Sections = std::vector<LibrarySection>;

const Sections& availableSections()
{
    static const Sections sections{LibrarySection::artists, LibrarySection::albums, LibrarySection::songs,
                                   LibrarySection::playlists, LibrarySection::genres, LibrarySection::composers,
                                   LibrarySection::years};
    return sections;
}

Sections parseGroup(const Defaults::Key& entry, Sections fallback)
{
    const auto stored = Defaults::dictionaryFor(DefaultsKey::librarySectionOrder());
    if (!stored || !stored->contains(entry))
        return fallback;
    const QVariant value = stored->value(entry);
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return fallback;
    Sections sections;
    for (const QVariant& item : value.toList()) {
        // One item that is not a string discards the whole group for its default, while a string
        // that names no known section is merely skipped.
        if (item.typeId() != QMetaType::QString)
            return fallback;
        if (const auto section = librarySectionFromRawValue(item.toString()))
            sections.push_back(*section);
    }
    // An empty stored list is a valid group and comes back empty, not as the default.
    return sections;
}

bool contains(const Sections& sections, LibrarySection section)
{
    return std::find(sections.begin(), sections.end(), section) != sections.end();
}

} // namespace

std::vector<LibrarySection> CompactSectionOrder::shownSections()
{
    return parseGroup(DefaultsKey::librarySectionOrderShown(),
                      {LibrarySection::artists, LibrarySection::albums, LibrarySection::songs});
}

std::vector<LibrarySection> CompactSectionOrder::moreSections()
{
    Sections more = parseGroup(DefaultsKey::librarySectionOrderMore(),
                               {LibrarySection::playlists, LibrarySection::genres, LibrarySection::years});
    const Sections shown = shownSections();
    const Sections hidden = parseGroup(DefaultsKey::librarySectionOrderHidden(), {LibrarySection::composers});
    Sections placed = more;
    placed.insert(placed.end(), shown.begin(), shown.end());
    placed.insert(placed.end(), hidden.begin(), hidden.end());
    // If the stored shown group is artists and albums and the other two are at their defaults,
    // songs is placed nowhere, and More becomes playlists, genres, years, songs.
    for (LibrarySection section : availableSections())
        if (!contains(placed, section))
            more.push_back(section);
    return more;
}

} // namespace Tolva
