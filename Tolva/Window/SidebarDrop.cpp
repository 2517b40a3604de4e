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
    return Action::none;
}

bool springLoads(const SidebarItem& item)
{
    const Action action = songDropAction(item, false);
    return action == Action::addToPlaylist || action == Action::like;
}

QStringList songIdentifiers(const QMimeData* data)
{
    if (!data || !data->hasFormat(songIdsMimeType))
        return {};
    return QString::fromUtf8(data->data(songIdsMimeType)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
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
