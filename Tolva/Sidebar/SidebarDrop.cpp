/*
 * Decides what a drag over the sidebar means and carries it out through callbacks. songDropAction
 * maps a row to an Action, and perform later runs the matching callback once the songs are known.
 * Reordering is split the same way: rowMove and stepMove turn a key into positions within its
 * group, and the other perform hands them on. The deciding functions keep no state, so they can be
 * asked on each drag event and again at the drop.
 */
#include "Tolva/Sidebar/SidebarDrop.h"

#include "Tolva/Common/SidebarPeers.h"

#include <QMimeData>

#include <algorithm>

namespace Tolva::SidebarDrop {

Action songDropAction(const SidebarItem& item, bool nearbyEnabled)
{
    // The Playlists heading, or a new-playlist row.
    if (item.key == SidebarModel::newPlaylistKey)
        return Action::newPlaylist;
    switch (item.kind) {
    case SidebarItem::Kind::peer:
        return nearbyEnabled ? Action::sendToPeer : Action::none;
    case SidebarItem::Kind::playlist:
        switch (item.playlistKind) {
        case SidebarItem::PlaylistKind::user: return Action::addToPlaylist;
        case SidebarItem::PlaylistKind::liked: return Action::like;
        case SidebarItem::PlaylistKind::smart:
        case SidebarItem::PlaylistKind::none: return Action::none;
        }
        return Action::none;
    case SidebarItem::Kind::heading:
    case SidebarItem::Kind::home:
    case SidebarItem::Kind::section:
    case SidebarItem::Kind::folderSource:
    case SidebarItem::Kind::utilityList:
        return Action::none;
    }
    return Action::none;
}

bool springLoads(const SidebarItem& item)
{
    // Nearby sharing is passed as off because it cannot change the answer: a peer's action is not
    // one of the two accepted here.
    const Action action = songDropAction(item, false);
    return action == Action::addToPlaylist || action == Action::like;
}

namespace {

// The rows of the group the keyed row moves among; none when it is not movable.
std::vector<int> groupRows(const std::vector<SidebarItem>& items, const QString& key, int& position)
{
    // Stays -1 unless the key names a movable row, which is how callers tell a refusal from
    // position 0.
    position = -1;
    const auto dragged = std::find_if(items.begin(), items.end(), [&](const SidebarItem& item) { return item.key == key && item.isMovable(); });
    if (dragged == items.end())
        return {};
    std::vector<int> rows;
    for (std::size_t row = 0; row < items.size(); ++row) {
        if (!dragged->movesAmong(items[row]))
            continue;
        if (items[row].key == key)
            position = static_cast<int>(rows.size());
        rows.push_back(static_cast<int>(row));
    }
    return rows;
}

} // namespace

std::optional<RowMove> rowMove(const std::vector<SidebarItem>& items, const QString& draggedKey, int destinationRow)
{
    int from = -1;
    const std::vector<int> rows = groupRows(items, draggedKey, from);
    // The test of from comes first: it is negative when rows is empty, and front and back may not
    // be called on an empty vector.
    if (from < 0 || destinationRow < rows.front() || destinationRow > rows.back() + 1)
        return std::nullopt;
    // Treats the group's rows as consecutive. With rows 5 to 8, dragging row 5 to stand before row
    // 8 gives from 0 and to 3, then 2 once the row is taken out.
    int to = destinationRow - rows.front();
    // Taken out first: the rows after it move up by one.
    if (from < to)
        --to;
    return RowMove{items[static_cast<std::size_t>(rows.front())].kind, from, to};
}

std::optional<RowMove> stepMove(const std::vector<SidebarItem>& items, const QString& key, int step)
{
    int from = -1;
    const std::vector<int> rows = groupRows(items, key, from);
    const int to = from + step;
    if (from < 0 || to < 0 || to >= static_cast<int>(rows.size()))
        return std::nullopt;
    return RowMove{items[static_cast<std::size_t>(rows.front())].kind, from, to};
}

void perform(const RowMove& move, const Actions& actions)
{
    const auto& action = move.kind == SidebarItem::Kind::utilityList ? actions.moveUtilityList : actions.moveUserPlaylist;
    // A row dropped where it already stands gives equal positions, so nothing is called.
    if (action && move.from != move.to)
        action(move.from, move.to);
}

void perform(Action action, const SidebarItem& item, const SongList& songs, const Actions& actions)
{
    if (songs.empty())
        return;
    switch (action) {
    case Action::sendToPeer:
        if (actions.sendToPeer)
            actions.sendToPeer(songs, SidebarPeers::fingerprintOf(item.key));
        return;
    case Action::like:
        if (actions.like)
            actions.like(songs);
        return;
    case Action::addToPlaylist:
        if (actions.addToPlaylist)
            actions.addToPlaylist(songs, item.key);
        return;
    case Action::newPlaylist:
        if (actions.newPlaylist)
            actions.newPlaylist(songs);
        return;
    case Action::none:
        return;
    }
}

} // namespace Tolva::SidebarDrop
