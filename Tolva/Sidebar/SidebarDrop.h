#pragma once

#include "Tolva/Sidebar/SidebarModel.h"

#include "TolvaModel/Entities/EntityPointers.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QMimeData;

namespace Tolva {

// Songs dragged from the library's lists onto sidebar rows: they carry their identifiers under a type of
// our own beside their files' URLs. Files dragged in from elsewhere carry no identifiers and are the
// window's import, never a row's. Pure rules; GUI thread for the rest.
namespace SidebarDrop {

// A user playlist or utility list dragged within the sidebar, by its key.
inline const QString playlistMimeType = QStringLiteral("application/x-tolva-sidebar-playlist");

enum class Action { none, sendToPeer, like, addToPlaylist, newPlaylist };

// What songs dropped on the row do: a user playlist gets them, the liked-songs list likes them, the
// Playlists heading (or a new-playlist row) makes a playlist of them, a trusted device is sent their files while nearby sharing
// is on; anything else refuses them.
Action songDropAction(const SidebarItem& item, bool nearbyEnabled);
// Whether a drag resting on the row opens it: the playlists that take songs, never a device.
bool springLoads(const SidebarItem& item);

// What a drop does, once its songs are read. The program's change the library and reach devices.
struct Actions {
    std::function<void(const SongList& songs, const QString& playlistKey)> addToPlaylist;
    std::function<void(const SongList& songs)> like;
    std::function<void(const SongList& songs, const QString& fingerprint)> sendToPeer;
    std::function<void(const SongList& songs)> newPlaylist;
    std::function<void(int from, int to)> moveUserPlaylist;
    std::function<void(int from, int to)> moveUtilityList; // positions among the shown lists
};
// Where a user playlist or utility list dragged to a row goes, as positions among the rows of its group
// (from, to): the destination is the row it would stand before, from the group's first row to just after
// its last; anywhere else, or a dragged row that is neither, moves nothing.
struct RowMove {
    SidebarItem::Kind kind = SidebarItem::Kind::playlist;
    int from = 0;
    int to = 0;
    friend bool operator==(const RowMove&, const RowMove&) = default;
};
std::optional<RowMove> rowMove(const std::vector<SidebarItem>& items, const QString& draggedKey, int destinationRow);
// The keyboard's move of the row by one place up (-1) or down (1) within its group; none at its ends.
std::optional<RowMove> stepMove(const std::vector<SidebarItem>& items, const QString& key, int step);
// Gives the move to the action of its group.
void perform(const RowMove& move, const Actions& actions);

// Runs the action for the row with the songs; nothing for none or no songs.
void perform(Action action, const SidebarItem& item, const SongList& songs, const Actions& actions);

} // namespace SidebarDrop
} // namespace Tolva
