/*
 * Decides what a drop on the sidebar means and carries it out. songDropAction() maps a row to an
 * action and perform() runs the callback for that action, while songIdentifiers() reads the
 * dragged ids and playlistMove() turns a drop position into indices among the user's playlists.
 * The functions keep no state; all they need is passed in.
 */
#include "Tolva/Window/SidebarDrop.h"

#include "Tolva/Window/SidebarPeers.h"

#include <QMimeData>

namespace Tolva::SidebarDrop {

Action songDropAction(const SidebarItem& item, bool nearbyEnabled)
{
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
        return item.key == SidebarModel::newPlaylistKey ? Action::newPlaylist : Action::none;
    case SidebarItem::Kind::section:
    case SidebarItem::Kind::folderSource:
        return Action::none;
    }
    // A kind without a case above takes no songs.
    return Action::none;
}

bool springLoads(const SidebarItem& item)
{
    // Passing false costs nothing: sendToPeer and none would both fail the test below.
    const Action action = songDropAction(item, false);
    return action == Action::addToPlaylist || action == Action::like;
}

QStringList songIdentifiers(const QMimeData* data)
{
    if (!data || !data->hasFormat(songIdsMimeType))
        return {};
    // The ids are UTF-8 text, one to a line. Empty lines are dropped, so "a\n\nb\n" gives a and b.
    return QString::fromUtf8(data->data(songIdsMimeType)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// `destinationRow` is the gap before that row, counted over the whole sidebar; the result counts
// user playlists only, with `to` as the index after removal. With these at rows 5 to 7, dragging
// the first to 8 gives from 0 and to 3, less one, so {0, 2}; dragging the last to 5 gives {2, 0}.
// Subtracting the first row relies on the user playlists standing together.
std::optional<std::pair<int, int>> playlistMove(const std::vector<SidebarItem>& items, const QString& draggedKey, int destinationRow)
{
    std::vector<int> userRows;
    for (std::size_t row = 0; row < items.size(); ++row)
        if (items[row].kind == SidebarItem::Kind::playlist && items[row].playlistKind == SidebarItem::PlaylistKind::user)
            userRows.push_back(static_cast<int>(row));
    // One past the last user row is allowed, as it is the gap after the last playlist.
    if (userRows.empty() || destinationRow < userRows.front() || destinationRow > userRows.back() + 1)
        return std::nullopt;
    int from = -1;
    for (std::size_t i = 0; i < userRows.size(); ++i)
        if (items[static_cast<std::size_t>(userRows[i])].key == draggedKey)
            from = static_cast<int>(i);
    if (from < 0)
        return std::nullopt;
    int to = destinationRow - userRows.front();
    // Taken out first: the rows after it move up by one.
    if (from < to)
        --to;
    return std::pair{from, to};
}

// Does nothing for an empty song list or an unset callback, so callers need not test for either.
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
