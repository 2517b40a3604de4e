/*
 * Gathers what a list of rows needs from the library in one pass, then lays those rows out without
 * touching the library again. read() fills a MoreContent with lists, counts and the first
 * section's entities; build() turns that value into headings and rows, so switching between
 * collapsed and expanded needs no second read. Both must be given the same sections in the same
 * order, because the first one is treated as the featured list and the others as single entry
 * rows. A featured row carries its position in its key, and featuredIndex() turns that key back
 * into an index into featuredEntities.
 */
#include "Tolva/Compact/MoreScreenRows.h"

#include "Tolva/Browse/BrowsePages.h"
#include "Tolva/Common/WindowRequests.h"
#include "Tolva/Sidebar/SidebarContentReader.h"

#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/Reading/LibraryPlaylists.h"
#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Playlist.h"
#include "TolvaModel/Entities/Song.h"
#include "TolvaUI/Text/DisplayUtilities.h"

#include "VeskKit/Device/Device.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <algorithm>

namespace Tolva::MoreScreenRows {

namespace {

SidebarItem heading(const QString& title)
{
    return {.kind = SidebarItem::Kind::heading, .title = title};
}

QString text(const char* key, const char* table)
{
    return VeskKitCore::localizedString(QString::fromLatin1(key), QString::fromLatin1(table));
}

QString sectionTitle(LibrarySection section)
{
    return VeskKitCore::localizedString(rawValue(section), QStringLiteral("Library"));
}

// Asks which device it runs on, so it is called from build() and not from read(), which runs off
// the GUI thread.
QString entryIcon(LibrarySection section)
{
    if (section == LibrarySection::albums && VeskKit::Device::isMac())
        return QStringLiteral("opticaldisc.fill");
    return BrowsePages::iconName(section);
}

// Albums and songs are asked for their title, everything else for its name. A null entity fails
// both casts and ends as an empty string, as does a missing title.
QString entityTitle(const MediaEntityPtr& entity)
{
    if (const auto album = std::dynamic_pointer_cast<Album>(entity))
        return album->title().value_or(QString());
    if (const auto song = std::dynamic_pointer_cast<Song>(entity))
        return song->title().value_or(QString());
    return entity ? entity->name().value_or(QString()) : QString();
}

// Only albums and songs have a second line, their artist; other kinds return an empty string.
QString entitySubtitle(const MediaEntityPtr& entity)
{
    if (const auto album = std::dynamic_pointer_cast<Album>(entity))
        return album->artistName().value_or(QString());
    if (const auto song = std::dynamic_pointer_cast<Song>(entity))
        return song->artistName().value_or(QString());
    return {};
}

// Copies a list of pointers to one kind of entity into a vector of base pointers. The copies share
// ownership, so the result outlives a temporary list passed in.
template <class List>
std::vector<MediaEntityPtr> entities(const List& list)
{
    return {list.begin(), list.end()};
}

// The order of the returned entities is the order of the featured rows, since read() numbers them
// by position.
std::vector<MediaEntityPtr> sectionEntities(Library& library, LibrarySection section)
{
    switch (section) {
    case LibrarySection::songs: return entities(library.songs());
    case LibrarySection::albums: return entities(library.albums());
    case LibrarySection::artists: return entities(library.artists());
    case LibrarySection::genres: return entities(library.caches().cachedGenres());
    case LibrarySection::composers: return entities(library.caches().cachedComposers());
    case LibrarySection::years: return entities(library.caches().cachedYears());
    // Playlists are never fetched here: featuredItems() takes them from the sidebar lists instead.
    case LibrarySection::playlists: return {};
    }
    return {};
}

// Uses the lookups' totals rather than loading the entities just to count them. Playlists are the
// exception: both counts come from the caller and are added, so 4 user and 2 system playlists are
// worded as 6.
QString countText(Library& library, LibrarySection section, long long userPlaylists, long long systemPlaylists)
{
    LibraryLookups& lookups = library.lookups();
    switch (section) {
    case LibrarySection::songs: return DisplayUtilities::songsString(lookups.visibleSongCount());
    case LibrarySection::albums: return DisplayUtilities::albumsString(lookups.totalAlbumCount());
    case LibrarySection::artists: return DisplayUtilities::artistsString(lookups.totalArtistCount());
    case LibrarySection::playlists: return DisplayUtilities::playlistsString(userPlaylists + systemPlaylists);
    case LibrarySection::genres: return DisplayUtilities::genresString(lookups.totalGenreCount());
    case LibrarySection::composers: return DisplayUtilities::composersString(lookups.totalComposerCount());
    case LibrarySection::years: return DisplayUtilities::yearsString(lookups.totalYearCount());
    }
    return {};
}

} // namespace

// Reads the number behind the prefix, so "more:item:12" gives 12, while the prefix alone or
// followed by letters gives -1. The number isn't checked against any list; a caller must compare
// it with the size of featuredEntities.
int featuredIndex(const QString& key)
{
    if (!key.startsWith(featuredPrefix))
        return -1;
    bool ok = false;
    const int index = key.mid(featuredPrefix.size()).toInt(&ok);
    return ok ? index : -1;
}

std::vector<SidebarItem> featuredItems(const std::vector<LibrarySection>& sections, const MoreContent& content)
{
    if (sections.empty())
        return {};
    if (sections.front() != LibrarySection::playlists)
        return content.featured;
    // Works on a copy, since the extra row below belongs to the screen and not to the content.
    // Because of that row the playlists' list is never empty.
    std::vector<SidebarItem> items = content.lists.playlists;
    items.push_back({.kind = SidebarItem::Kind::section, .title = text("Playlist.New", "Playlist"), .key = SidebarModel::newPlaylistKey,
                     .symbol = QStringLiteral("icon-playlist")});
    return items;
}

long long featuredCount(const std::vector<LibrarySection>& sections, const MoreContent& content)
{
    // Counts through featuredItems() so that heading and rows agree. The subtraction can't go
    // below zero, as the playlists always bring the new-playlist row along.
    const auto count = static_cast<long long>(featuredItems(sections, content).size());
    return !sections.empty() && sections.front() == LibrarySection::playlists ? count - 1 : count;
}

std::vector<SidebarItem> build(const std::vector<LibrarySection>& sections, const MoreContent& content, bool expanded)
{
    std::vector<SidebarItem> rows;
    if (!content.lists.peers.empty() || !content.lists.folderSources.empty()) {
        rows.push_back(heading(text("Settings.Connections", "Settings")));
        rows.insert(rows.end(), content.lists.peers.begin(), content.lists.peers.end());
        rows.insert(rows.end(), content.lists.folderSources.begin(), content.lists.folderSources.end());
    }
    if (!sections.empty()) {
        SidebarItem featuredHeading = heading(sectionTitle(sections.front()));
        // A count of zero leaves the heading without a subtitle instead of showing "0".
        if (const long long count = featuredCount(sections, content); count > 0)
            featuredHeading.subtitle = QString::number(count);
        rows.push_back(featuredHeading);
        const std::vector<SidebarItem> items = featuredItems(sections, content);
        const int n = static_cast<int>(items.size());
        // Reached only for sections other than playlists. The notice is itself a heading row, and
        // its text is looked up under "Empty." plus the section's raw value.
        if (n == 0) {
            rows.push_back(heading(VeskKitCore::localizedString(QStringLiteral("Empty.") + rawValue(sections.front()), QStringLiteral("Library"))));
        } else {
            // The limit counts the new-playlist row too: with 7 playlists there are 8 items, so
            // the collapsed list shows the 7 playlists and the new-playlist row comes into view
            // once expanded.
            const bool collapsed = !expanded && n > featuredLimit;
            rows.insert(rows.end(), items.begin(), items.begin() + (collapsed ? featuredLimit : n));
            // The whole section stays one row away once the list is long.
            if (n > featuredLimit) {
                // Collapsed with 24 items the row reads "Show More" and expands in place; with 25
                // it reads "See All". An expanded list longer than 7 also ends in "See All", as
                // there is nothing left to unfold.
                const bool inPlace = collapsed && n < expandInPlaceLimit;
                rows.push_back({.kind = SidebarItem::Kind::section,
                                .title = inPlace ? text("Show More", "Localizable") : text("See All", "Library"),
                                .key = inPlace ? showMoreKey : seeAllKey,
                                .symbol = QStringLiteral("ellipsis")});
            }
        }
    }
    std::vector<SidebarItem> entries;
    // Starts at 1 because the first section is already the featured list; with no sections or just
    // one the loop doesn't run.
    for (std::size_t i = 1; i < sections.size(); ++i) {
        const auto count = content.countTexts.find(sections[i]);
        // A section without a count text still gets its row, only with an empty subtitle.
        entries.push_back({.kind = SidebarItem::Kind::section, .title = sectionTitle(sections[i]), .key = rawValue(sections[i]),
                           .subtitle = count == content.countTexts.end() ? QString() : count->second, .symbol = entryIcon(sections[i])});
    }
    // Each list is copied by value so that its subtitle can be set while the content stays const.
    // A list without a count keeps the subtitle it came with.
    for (SidebarItem list : content.lists.utilityLists) {
        if (const auto count = content.utilityCounts.find(list.key); count != content.utilityCounts.end())
            list.subtitle = count->second;
        entries.push_back(list);
    }
    if (content.systemPlaylistCount > 0)
        entries.push_back({.kind = SidebarItem::Kind::section, .title = text("Playlist.Externals", "Playlist"),
                           .key = SidebarModel::systemPlaylistsKey,
                           .subtitle = DisplayUtilities::playlistsString(content.systemPlaylistCount),
                           .symbol = QStringLiteral("icon-playlist-system")});
    // The heading is added only after the entries are known, so it never stands above nothing.
    if (!entries.empty()) {
        rows.push_back(heading(text("Library", "Settings")));
        rows.insert(rows.end(), entries.begin(), entries.end());
    }
    return rows;
}

MoreContent read(const std::shared_ptr<Library>& library, const std::vector<LibrarySection>& sections)
{
    MoreContent content;
    // Read before the null check, so without a library the result still holds whatever the sidebar
    // reader returns, with no counts and no featured items.
    content.lists = SidebarContentReader::read(library);
    if (!library)
        return content;
    // Only smart playlists that the sidebar shows are counted. The counts are stored under
    // WindowRequests::playlistKey, and build() finds them by comparing that with the row's own
    // key, so both must be formed alike.
    for (const PlaylistPtr& list : library->playlistLists().utilityPlaylists())
        if (const auto smart = std::dynamic_pointer_cast<SmartPlaylist>(list); smart && SidebarContentReader::isShown(*smart))
            content.utilityCounts[WindowRequests::playlistKey(*smart)] =
                DisplayUtilities::songsString(static_cast<long long>(smart->cachedSongs().size()));
    content.systemPlaylistCount = static_cast<long long>(library->playlistLists().systemLibraryPlaylists().size());
    // The sidebar's playlists can be of several kinds; only user ones are counted, because
    // countText() adds the system playlists separately.
    const auto userPlaylists = static_cast<long long>(std::count_if(content.lists.playlists.begin(), content.lists.playlists.end(), [](const SidebarItem& item) {
        return item.playlistKind == SidebarItem::PlaylistKind::user;
    }));
    for (std::size_t i = 1; i < sections.size(); ++i)
        content.countTexts[sections[i]] = countText(*library, sections[i], userPlaylists, content.systemPlaylistCount);
    // featured and featuredEntities are filled in step, one row per entity with the same index.
    // Sorting or filtering one without the other would make a row open the wrong entity.
    if (!sections.empty() && sections.front() != LibrarySection::playlists) {
        content.featuredEntities = sectionEntities(*library, sections.front());
        for (std::size_t i = 0; i < content.featuredEntities.size(); ++i)
            content.featured.push_back({.kind = SidebarItem::Kind::section, .title = entityTitle(content.featuredEntities[i]),
                                        .key = featuredPrefix + QString::number(i),
                                        .subtitle = entitySubtitle(content.featuredEntities[i]),
                                        .symbol = BrowsePages::iconName(sections.front())});
    }
    return content;
}

} // namespace Tolva::MoreScreenRows
