/*
 * Answers a list's questions about its rows from one of two forms of content: a sectioned view
 * that is asked for entities row by row, or entity lists held in memory. load() builds a
 * ProviderContent without touching the installed one, and install() swaps it in on the GUI thread,
 * after which the row queries read it. isIndexed() decides how a path is understood: by section
 * when true, as a flat row of section 0 when false. Paths therefore lose their meaning when the
 * content, the traits or the explicit choice changes.
 */
#include "Tolva/Browse/Lists/LibraryTableDataProvider.h"

#include "TolvaModel/Entities/Song.h"
#include "TolvaModel/Entities/SongCollection.h"

#include "VeskKitCore/Dispatch/BackgroundRelease.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QHash>

#include <algorithm>
#include <functional>
#include <utility>

namespace Tolva {

LibraryTableDataProvider::LibraryTableDataProvider(LibrarySection section, bool isRemote)
    : section_(section), isRemote_(isRemote)
{
    // Gives a provider without installed content the same fingerprint as one that was handed an
    // empty content.
    fingerprint_ = fingerprintOf(content_);
}

LibraryTableDataProvider::~LibraryTableDataProvider() = default;

QString LibraryTableDataProvider::title() const
{
    return {};
}

ProviderContent LibraryTableDataProvider::load(const BrowsableLibrary& library) const
{
    ProviderContent content;
    if (library.prefersSectionedViewFor(section_))
        content.view = library.sectionedViewFor(section_);
    // The library may prefer a view and still return none, so the test is on the view itself and
    // the entity lists serve as the fallback.
    if (!content.view) {
        content.items = library.entitiesFor(section_);
        content.sections = library.entitySectionsFor(section_);
    }
    return content;
}

void LibraryTableDataProvider::install(ProviderContent content)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // A view wins over lists that came with it, so the installed content never holds both forms.
    if (content.view) {
        content.items.clear();
        content.sections.clear();
    }
    // A replaced view may hold every song of the library; it is freed off the GUI thread.
    VeskKitCore::releaseInBackground(std::exchange(content_, std::move(content)).view);
    // Must follow the exchange: `content` has been moved from by now, and the fingerprint has to
    // describe what is installed.
    fingerprint_ = fingerprintOf(content_);
}

bool LibraryTableDataProvider::hidesIndexScrubber(const ListTraits& traits, int itemCount)
{
    if (traits.desktop)
        return true;
    // The limit itself already shows the index. With 30 items it is shown in a compact width and
    // hidden in a regular one.
    return itemCount < (traits.regularWidth ? 42 : 21);
}

bool LibraryTableDataProvider::isIndexed() const
{
    // An explicit choice wins over the automatic rule, on the desktop too. itemCount() is virtual,
    // so rows a subclass adds count towards the limit.
    return setIsIndexed_.value_or(!hidesIndexScrubber(traits_, itemCount()));
}

int LibraryTableDataProvider::itemCount() const
{
    return content_.view ? content_.view->totalCount() : static_cast<int>(content_.items.size());
}

int LibraryTableDataProvider::numberOfSections() const
{
    // A flat list has one section even when it is empty; an indexed one can have none.
    if (!isIndexed())
        return 1;
    if (content_.view)
        return static_cast<int>(content_.view->sectionIDs().size());
    return static_cast<int>(content_.sections.size());
}

int LibraryTableDataProvider::numberOfRows(int section) const
{
    if (!isIndexed())
        return section == 0 ? itemCount() : 0;
    if (content_.view)
        return content_.view->numberOfItemsInSection(section);
    if (section < 0 || static_cast<std::size_t>(section) >= content_.sections.size())
        return 0;
    return static_cast<int>(content_.sections[static_cast<std::size_t>(section)].size());
}

QString LibraryTableDataProvider::sectionTitle(int section) const
{
    // Titles come from a view alone, so sections of entity lists have an empty title.
    if (!isIndexed() || !content_.view || section < 0 || section >= content_.view->sectionTitles().size())
        return {};
    return content_.view->sectionTitles().at(section);
}

// Walks the sections, taking each one's size off the row until the rest fits. With sections of 3,
// 0 and 4 items, row 5 becomes 2 after the first, stays 2 across the empty one and ends as section
// 2, row 2. Row 7 runs past the end and gives nothing.
std::optional<LibraryTableDataProvider::IndexPath> LibraryTableDataProvider::viewPathOfFlatRow(int row) const
{
    if (!content_.view || row < 0)
        return std::nullopt;
    const auto& sections = content_.view->sectionIDs();
    for (std::size_t s = 0; s < sections.size(); ++s) {
        const int count = static_cast<int>(sections[s].size());
        if (row < count)
            return IndexPath{static_cast<int>(s), row};
        row -= count;
    }
    return std::nullopt;
}

MediaEntityPtr LibraryTableDataProvider::entity(IndexPath path) const
{
    if (content_.view) {
        if (isIndexed())
            return content_.view->itemAt(path);
        // The view knows sectioned paths only, so a flat row is translated first; in a flat list,
        // sections other than 0 have no rows.
        const auto flat = path.section == 0 ? viewPathOfFlatRow(path.row) : std::nullopt;
        return flat ? content_.view->itemAt(*flat) : nullptr;
    }
    const bool inSection = isIndexed() && path.section >= 0 && static_cast<std::size_t>(path.section) < content_.sections.size();
    const auto& list = inSection ? content_.sections[static_cast<std::size_t>(path.section)] : content_.items;
    // A row at or past the list's size gives null. A row added after a section's last entity
    // therefore has no entity, and callers must expect that.
    if (path.row < 0 || static_cast<std::size_t>(path.row) >= list.size())
        return nullptr;
    return list[static_cast<std::size_t>(path.row)];
}

QString LibraryTableDataProvider::itemIdentifier(IndexPath path) const
{
    if (content_.view) {
        const auto viewPath = isIndexed() ? std::optional<IndexPath>(path)
                                          : (path.section == 0 ? viewPathOfFlatRow(path.row) : std::nullopt);
        if (viewPath)
            if (auto identifier = content_.view->identifierAt(*viewPath))
                return *identifier;
    } else if (const MediaEntityPtr found = entity(path)) {
        return QString::number(found->hash());
    }
    // Reached when the view has no identifier for the row or no entity is found. This form names a
    // position, so unlike the others it does not follow an item that moves.
    return QStringLiteral("row:%1:%2").arg(path.section).arg(path.row);
}

std::optional<QString> LibraryTableDataProvider::collationString(IndexPath path) const
{
    if (content_.view) {
        const auto viewPath = isIndexed() ? std::optional<IndexPath>(path)
                                          : (path.section == 0 ? viewPathOfFlatRow(path.row) : std::nullopt);
        return viewPath ? content_.view->collationStringAt(*viewPath) : std::nullopt;
    }
    const MediaEntityPtr found = entity(path);
    if (!found)
        return std::nullopt;
    // Entity lists carry no collation strings, so the row's displayed title stands in.
    return texts(*found).title;
}

bool LibraryTableDataProvider::isAlternateRow(IndexPath path) const
{
    if (!isIndexed())
        return path.row % 2 == 1;
    // Counted over the whole list: after a first section of 3 rows, row 0 of section 1 has flat
    // index 3 and is striped, since row 2 before it was not.
    if (content_.view)
        return content_.view->flatIndexOf(path) % 2 == 1;
    // Eager sections: the row's place in the flat list.
    int absolute = path.row;
    for (int s = 0; s < path.section && static_cast<std::size_t>(s) < content_.sections.size(); ++s)
        absolute += static_cast<int>(content_.sections[static_cast<std::size_t>(s)].size());
    return absolute % 2 == 1;
}

ProviderRowTexts LibraryTableDataProvider::texts(const MediaEntity& entity) const
{
    // Looked up by address, so prepared texts are found just for the very object they were read
    // for; an equal entity held in another object gets its texts from makeTexts().
    const auto read = content_.texts.find(&entity);
    return read != content_.texts.end() ? read->second : makeTexts(entity);
}

ProviderRowTexts LibraryTableDataProvider::makeTexts(const MediaEntity& entity) const
{
    return {entity.name().value_or(QString()), {}};
}

SongList LibraryTableDataProvider::songsAt(IndexPath path) const
{
    const MediaEntityPtr found = entity(path);
    // Both casts accept null, so a path without an entity falls through to the empty list.
    if (auto song = std::dynamic_pointer_cast<Song>(found))
        return {song};
    if (const auto* collection = dynamic_cast<const SongCollection*>(found.get()))
        return collection->songs();
    return {};
}

BrowsableLibrary::MediaEntityList LibraryTableDataProvider::items() const
{
    if (!content_.view)
        return content_.items;
    BrowsableLibrary::MediaEntityList all;
    const auto& sections = content_.view->sectionIDs();
    for (std::size_t s = 0; s < sections.size(); ++s)
        for (qsizetype r = 0; r < sections[s].size(); ++r)
            if (MediaEntityPtr found = content_.view->itemAt({static_cast<int>(s), static_cast<int>(r)}))
                all.push_back(std::move(found));
    return all;
}

SongList LibraryTableDataProvider::songsOf(const ProviderContent& content)
{
    SongList songs;
    // Rows that are not songs are skipped. Collections are not opened up here, unlike in
    // songsAt().
    const auto add = [&songs](const MediaEntityPtr& entity) {
        if (auto song = std::dynamic_pointer_cast<Song>(entity))
            songs.push_back(std::move(song));
    };
    if (!content.view) {
        std::for_each(content.items.begin(), content.items.end(), add);
        return songs;
    }
    // An upper bound, as rows that are not songs add nothing.
    songs.reserve(static_cast<std::size_t>(content.view->totalCount()));
    const auto& sections = content.view->sectionIDs();
    for (std::size_t s = 0; s < sections.size(); ++s)
        for (qsizetype r = 0; r < sections[s].size(); ++r)
            add(content.view->itemAt({static_cast<int>(s), static_cast<int>(r)}));
    return songs;
}

std::size_t LibraryTableDataProvider::fingerprintOf(const ProviderContent& content)
{
    // The mode counts too: a view and entities of equal counts are not the same rows.
    // Qt's own hashes, named from the global namespace: a qHash of ours in this namespace would hide them.
    std::size_t seed = ::qHash(content.view ? 1 : 2, std::size_t(0));
    // Each hash seeds the next, so the order of the section sizes matters as well as their sum: 3
    // then 4 is hashed differently from 4 then 3. Contents with equal counts share a fingerprint
    // even when their entities differ, so an equal value does not prove that the rows are the
    // same.
    if (content.view) {
        seed = ::qHash(content.view->totalCount(), seed);
        for (const QStringList& ids : content.view->sectionIDs())
            seed = ::qHash(ids.size(), seed);
    } else {
        seed = ::qHash(content.items.size(), seed);
        for (const auto& section : content.sections)
            seed = ::qHash(section.size(), seed);
    }
    return seed;
}

} // namespace Tolva
