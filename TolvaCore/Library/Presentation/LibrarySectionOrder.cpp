/*
 * Resolves the stored arrangement of the library sections into three groups and writes it back
 * when it differs. Reading parses the groups one after another and passes them through one shared
 * list of placed sections, so the order of the three steps decides who keeps a section named
 * twice. Saving compares with that resolved reading, not with the raw stored value.
 */
#include "TolvaCore/Library/Presentation/LibrarySectionOrder.h"

#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "VeskKitCore/Defaults/Defaults.h"

#include <QStringList>

#include <algorithm>

namespace Tolva {

namespace SectionOrderReading {

using VeskKitCore::Defaults;
using SectionList = std::vector<LibrarySection>;

// One entry that is not a string discards the whole group for its default, while a string naming
// no section is merely skipped. A stored empty list stays empty and does not bring the default
// back.
SectionList parseSectionGroup(const Defaults::Dictionary& stored, const Defaults::Key& entry, SectionList fallback)
{
    if (!stored.contains(entry))
        return fallback;
    const QVariant value = stored.value(entry);
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return fallback;
    SectionList sections;
    for (const QVariant& item : value.toList()) {
        if (item.typeId() != QMetaType::QString)
            return fallback;
        if (const auto section = librarySectionFromRawValue(item.toString()))
            sections.push_back(*section);
    }
    return sections;
}

bool holdsSection(const SectionList& sections, LibrarySection section)
{
    return std::find(sections.begin(), sections.end(), section) != sections.end();
}

// The sections of `parsed` that no earlier group placed, each once.
SectionList unplacedSections(const SectionList& parsed, SectionList& placed)
{
    // `placed` grows inside the loop, so repeats within one group are caught too: after shown
    // {albums, albums}, a More of {albums, genres} keeps only genres.
    SectionList kept;
    for (LibrarySection section : parsed) {
        if (holdsSection(placed, section))
            continue;
        kept.push_back(section);
        placed.push_back(section);
    }
    return kept;
}

QStringList sectionRawValues(const SectionList& sections)
{
    QStringList values;
    for (LibrarySection section : sections)
        values << rawValue(section);
    return values;
}

} // namespace SectionOrderReading

using namespace SectionOrderReading;

const std::vector<LibrarySection>& LibrarySectionOrder::availableSections()
{
    static const SectionList sections{LibrarySection::artists, LibrarySection::albums, LibrarySection::songs,
                                   LibrarySection::playlists, LibrarySection::genres, LibrarySection::composers,
                                   LibrarySection::years};
    return sections;
}

LibrarySectionOrder::Groups LibrarySectionOrder::current()
{
    const Defaults::Dictionary stored = Defaults::dictionaryFor(DefaultsKey::librarySectionOrder()).value_or(Defaults::Dictionary{});
    SectionList placed;
    Groups groups;
    // Defaults are filtered like stored groups. With only shown stored, as {songs, playlists},
    // More's default shrinks to genres and years, hidden takes composers, and the loop below adds
    // artists and albums to More.
    groups.shown = unplacedSections(parseSectionGroup(stored, DefaultsKey::librarySectionOrderShown(),
                                       {LibrarySection::artists, LibrarySection::albums, LibrarySection::songs}),
                            placed);
    groups.more = unplacedSections(parseSectionGroup(stored, DefaultsKey::librarySectionOrderMore(),
                                      {LibrarySection::playlists, LibrarySection::genres, LibrarySection::years}),
                           placed);
    groups.hidden = unplacedSections(parseSectionGroup(stored, DefaultsKey::librarySectionOrderHidden(), {LibrarySection::composers}), placed);
    // `placed` need not grow here, since availableSections() names each section once.
    for (LibrarySection section : availableSections())
        if (!holdsSection(placed, section))
            groups.more.push_back(section);
    return groups;
}

bool LibrarySectionOrder::saveIfChanged(const Groups& groups)
{
    // The order within a group counts as a difference. Saving the defaults while nothing is stored
    // writes nothing.
    if (groups == current())
        return false;
    // Starts empty, so unknown names in the old value are not carried over.
    Defaults::Dictionary order;
    order.insert(DefaultsKey::librarySectionOrderShown(), sectionRawValues(groups.shown));
    order.insert(DefaultsKey::librarySectionOrderMore(), sectionRawValues(groups.more));
    order.insert(DefaultsKey::librarySectionOrderHidden(), sectionRawValues(groups.hidden));
    Defaults::setDictionary(order, DefaultsKey::librarySectionOrder());
    return true;
}

} // namespace Tolva
