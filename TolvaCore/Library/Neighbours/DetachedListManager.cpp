/*
 * Holds playlist groups behind a mutex and passes announcements to the event poster it was given.
 * Storing playlists announces nothing by itself; the caller follows up with
 * notifyPlaylistsUpdated. Update operations run on a separate serial queue without the mutex held,
 * so they may call the playlist methods.
 */
#include "TolvaCore/Library/Neighbours/DetachedListManager.h"

#include "TolvaCore/Foundation/CoreLabels.h"

namespace Tolva {

DetachedListManager::DetachedListManager(LibraryEventPoster events)
    : operations_(CoreLabels::queueLabel(QStringLiteral(".lists.detachedUpdates"))), events_(std::move(events))
{
}

LibraryPlaylistGroups DetachedListManager::playlists() const
{
    std::lock_guard lock(mutex_);
    return groups_;
}

void DetachedListManager::setUserPlaylists(PlaylistList playlists)
{
    std::lock_guard lock(mutex_);
    groups_.user = std::move(playlists);
}

void DetachedListManager::appendUserPlaylists(const PlaylistList& playlists)
{
    std::lock_guard lock(mutex_);
    groups_.user.insert(groups_.user.end(), playlists.begin(), playlists.end());
}

void DetachedListManager::notifyPlaylistsUpdated(bool fromSmartPlaylists)
{
    events_.playlistsChanged(fromSmartPlaylists);
}

void DetachedListManager::addUpdateOperation(std::function<void()> operation)
{
    operations_.async(std::move(operation));
}

} // namespace Tolva
