#pragma once

#include "Tolva/Sidebar/SidebarModel.h"

#include "TolvaModel/Entities/EntityPointers.h"
#include "TolvaModel/Library/LibrarySection.h"

#include <map>
#include <memory>
#include <vector>

namespace Tolva {

class Library;

// What the compact More screen shows, read at once so that every row of one reload comes from the same
// devices, folders and playlists: the sidebar's content (devices, folder sources, playlists, shown
// utility lists) with the counts the More screen adds, and the first More section's items.
struct MoreContent {
    SidebarContent lists;
    // The first More section's items when that section is not the playlists (which `lists` holds), with
    // the entity each row opens, in the same order.
    std::vector<SidebarItem> featured;
    std::vector<MediaEntityPtr> featuredEntities;
    std::map<LibrarySection, QString> countTexts; // the entry rows' subtitles
    std::map<QString, QString> utilityCounts;     // by utility list key
    long long systemPlaylistCount = 0;
};

// The More screen's rows, top to bottom: the connections (devices, then folder sources) under their
// heading; the first More section as a featured list of at most seven rows and a row that shows the rest
// (the rest in place below 25 items, else the whole section's page); then under "Library" one row per
// further More section with its count, the shown utility lists with their songs, and the system
// playlists when there are some. GUI thread (it asks which device it runs on).
namespace MoreScreenRows {

inline constexpr int featuredLimit = 7;
// Beyond this many items the show-more row opens the whole section instead of expanding in place.
inline constexpr int expandInPlaceLimit = 25;
inline const QString showMoreKey = QStringLiteral("more:showMore");
inline const QString seeAllKey = QStringLiteral("more:seeAll");
inline const QString featuredPrefix = QStringLiteral("more:item:");

std::vector<SidebarItem> build(const std::vector<LibrarySection>& sections, const MoreContent& content, bool expanded);
// The featured list's items: the playlists and the new-playlist row, or the section's items.
std::vector<SidebarItem> featuredItems(const std::vector<LibrarySection>& sections, const MoreContent& content);
// The number shown beside the featured heading: its items, less the new-playlist row.
long long featuredCount(const std::vector<LibrarySection>& sections, const MoreContent& content);
// The featured row's position among the featured entities, from its key; -1 for another key.
int featuredIndex(const QString& key);

// Reads the library and the folder sources; the devices are the caller's. Off the GUI thread.
MoreContent read(const std::shared_ptr<Library>& library, const std::vector<LibrarySection>& sections);

} // namespace MoreScreenRows
} // namespace Tolva
