/*
 * Builds the sidebar's rows and serves them to Qt item views. Content passes through itemsFor(),
 * which flattens it into one vector of headings and destinations, and setItems() swaps that vector
 * in under a model reset. data(), flags() and mimeData() then answer by row from items_. A caller
 * can note the selected row with placeOf() before the rows change and ask successorKey()
 * afterwards which key to select if that row has gone.
 */
#include "Tolva/Sidebar/SidebarModel.h"

#include "Tolva/Browse/BrowsePages.h"
#include "Tolva/Sidebar/SidebarDrop.h"

#include "TolvaModel/Library/LibrarySection.h"

#include <QMimeData>

#include <algorithm>

#include "VeskKitCore/Text/LocalizedStrings.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

namespace Tolva {

namespace {

// Leaves the key empty; itemsFor() fills it in afterwards for the headings that need one.
SidebarItem heading(const QString& key, const QString& table)
{
    return {.kind = SidebarItem::Kind::heading, .title = VeskKitCore::localizedString(key, table)};
}

} // namespace

SidebarModel::SidebarModel(QObject* parent) : QAbstractListModel(parent)
{
    // Empty content still gives seven rows: the three top sections, the More heading and its three
    // sections.
    items_ = itemsFor({});
}

const std::vector<LibrarySection>& SidebarModel::topSections()
{
    static const std::vector<LibrarySection> sections{LibrarySection::artists, LibrarySection::albums, LibrarySection::songs};
    return sections;
}

const std::vector<LibrarySection>& SidebarModel::moreSections()
{
    static const std::vector<LibrarySection> sections{LibrarySection::genres, LibrarySection::composers, LibrarySection::years};
    return sections;
}

std::vector<SidebarItem> SidebarModel::itemsFor(const SidebarContent& content)
{
    std::vector<SidebarItem> items;
    const auto addSections = [&items](const std::vector<LibrarySection>& sections) {
        for (LibrarySection section : sections) {
            // The raw value does two jobs: it is looked up for the translated title and kept
            // untranslated as the row's key, so keys stay the same in every language.
            const QString raw = rawValue(section);
            items.push_back({.kind = SidebarItem::Kind::section, .title = VeskKitCore::localizedString(raw, QStringLiteral("Library")),
                             .key = raw, .symbol = BrowsePages::iconName(section)});
        }
    };
    if (!content.homeSymbol.isEmpty())
        items.push_back({.kind = SidebarItem::Kind::home,
                         .title = VeskKitCore::localizedString(QStringLiteral("Settings.HomeTabName"), QStringLiteral("Settings")),
                         .key = homeKey, .symbol = content.homeSymbol});
    addSections(topSections());
    // Adds a heading and its rows together, or nothing at all, so that no heading is left standing
    // over an empty group.
    const auto addGroup = [&items](const QString& key, const QString& table, const std::vector<SidebarItem>& rows) {
        if (rows.empty())
            return;
        items.push_back(heading(key, table));
        items.insert(items.end(), rows.begin(), rows.end());
    };
    std::vector<SidebarItem> connections = content.peers;
    connections.insert(connections.end(), content.folderSources.begin(), content.folderSources.end());
    // The optional is tested for presence here and for its value below. With no peers or folder
    // sources, a present value still gives a lone heading, while an absent one gives no heading
    // through addGroup().
    if (content.nearbyOn) {
        SidebarItem connectionsHeading = heading(QStringLiteral("Settings.Connections"), QStringLiteral("Settings"));
        connectionsHeading.key = nearbySwitchKey;
        if (!*content.nearbyOn)
            connectionsHeading.subtitle = VeskKitCore::localizedString(QStringLiteral("Multipeer.Off"), QStringLiteral("Multipeer"));
        items.push_back(connectionsHeading);
        items.insert(items.end(), connections.begin(), connections.end());
    } else {
        addGroup(QStringLiteral("Settings.Connections"), QStringLiteral("Settings"), connections);
    }
    // Remembers where the Playlists heading would land, because addGroup() may add nothing. With
    // home, three sections and no connections the size is 4, so the heading is items[4] if the
    // vector has grown; without playlists that index would lie past the end.
    const std::size_t playlistsHeading = items.size();
    addGroup(QStringLiteral("Playlists"), QStringLiteral("Library"), content.playlists);
    if (items.size() > playlistsHeading)
        items[playlistsHeading].key = newPlaylistKey;
    items.push_back(heading(QStringLiteral("More"), QStringLiteral("Localizable")));
    items.back().key = moreKey;
    addSections(moreSections());
    items.insert(items.end(), content.utilityLists.begin(), content.utilityLists.end());
    if (content.systemPlaylists)
        items.push_back({.kind = SidebarItem::Kind::section,
                         .title = VeskKitCore::localizedString(QStringLiteral("Playlist.Externals"), QStringLiteral("Playlist")),
                         .key = systemPlaylistsKey, .symbol = QStringLiteral("icon-playlist-system")});
    return items;
}

void SidebarModel::setContent(const SidebarContent& content)
{
    TOLVA_ASSERT_MAIN_THREAD();
    setItems(itemsFor(content));
}

void SidebarModel::setItems(std::vector<SidebarItem> items)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // The comparison covers each field of each row, so a changed subtitle alone is enough for a
    // reset. Equal rows return early because a reset invalidates the views' indexes and with them
    // the selection.
    if (items == items_)
        return;
    // The swap must stay between the begin and end calls, which tell attached views to drop what
    // they hold and then read the rows anew.
    beginResetModel();
    items_ = std::move(items);
    endResetModel();
}

// A linear search that gives the first match. Headings are passed over even when their key
// matches, since some carry keys of their own, such as newPlaylistKey.
int SidebarModel::rowForKey(const QString& key) const
{
    for (std::size_t row = 0; row < items_.size(); ++row)
        if (items_[row].isDestination() && items_[row].key == key)
            return static_cast<int>(row);
    return -1;
}

// A row out of range, including the -1 from rowForKey(), gives the default place of kind heading,
// which successorKey() answers with the fallback.
SidebarModel::Place SidebarModel::placeOf(const std::vector<SidebarItem>& items, int row)
{
    Place place;
    if (row < 0 || static_cast<std::size_t>(row) >= items.size())
        return place;
    place.kind = items[static_cast<std::size_t>(row)].kind;
    // Counts only earlier rows of the same kind. For rows heading, playlist A, playlist B, row 2
    // gives index 1.
    for (int i = 0; i < row; ++i)
        if (items[static_cast<std::size_t>(i)].kind == place.kind)
            ++place.index;
    return place;
}

QString SidebarModel::successorKey(const std::vector<SidebarItem>& items, const Place& place, const QString& fallback)
{
    // Only lists that come and go are stood in for; a device or folder that went leaves for the fallback.
    if (place.kind != SidebarItem::Kind::playlist && place.kind != SidebarItem::Kind::utilityList)
        return fallback;
    // `items` are the rows after the change, while `place` was taken before it. If B at index 1
    // goes from A, B, C, then A and C remain and C is chosen; if C at index 2 goes, the index is
    // cut to 1 and B is chosen. The empty check has to come first, as size() - 1 would wrap around
    // on an empty vector.
    std::vector<const SidebarItem*> same;
    for (const SidebarItem& item : items)
        if (item.kind == place.kind)
            same.push_back(&item);
    if (!same.empty())
        return same[std::min(place.index, same.size() - 1)]->key;
    if (place.kind == SidebarItem::Kind::utilityList)
        return rawValue(moreSections().back());
    return fallback;
}

int SidebarModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invalid root index has children.
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant SidebarModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const SidebarItem& item = items_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return item.title;
    case Qt::AccessibleTextRole:
        // A heading's note is painted beside it: it is read with it.
        return item.kind == SidebarItem::Kind::heading && !item.subtitle.isEmpty() ? item.title + QStringLiteral(", ") + item.subtitle
                                                                                   : item.title;
    case kindRole:
        return static_cast<int>(item.kind);
    case keyRole:
        return item.key;
    case playlistKindRole:
        return static_cast<int>(item.playlistKind);
    case subtitleRole:
        return item.subtitle;
    case symbolRole:
        return item.symbol;
    // An invalid value leaves fonts, colours and the other roles to the view's defaults.
    default:
        return {};
    }
}

Qt::ItemFlags SidebarModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return Qt::NoItemFlags;
    // Headings are neither selected nor stepped onto: exactly one destination row is selected.
    if (!items_[static_cast<std::size_t>(index.row())].isDestination())
        return Qt::NoItemFlags;
    const SidebarItem& item = items_[static_cast<std::size_t>(index.row())];
    // Liked and smart playlists can be selected but not dragged; mimeData() relies on this flag to
    // leave them out.
    if (item.isMovable())
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QStringList SidebarModel::mimeTypes() const
{
    return {SidebarDrop::playlistMimeType};
}

QMimeData* SidebarModel::mimeData(const QModelIndexList& indexes) const
{
    // Only the first draggable index is carried, as one UTF-8 key. The caller takes ownership of
    // the returned data, and null means there is nothing to drag.
    for (const QModelIndex& index : indexes) {
        if (!index.isValid() || index.row() >= rowCount() || !(flags(index) & Qt::ItemIsDragEnabled))
            continue;
        auto* data = new QMimeData;
        data->setData(SidebarDrop::playlistMimeType, items_[static_cast<std::size_t>(index.row())].key.toUtf8());
        return data;
    }
    return nullptr;
}

} // namespace Tolva
