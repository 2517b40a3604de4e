#include "TolvaCore/Lists/LibraryListManager.h"

#include "TolvaCore/Foundation/CoreLabels.h"
#include "TolvaCore/Library/Changes/LibraryNotifications.h"
#include "TolvaCore/Library/Context/QueueOwnerRelease.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Lists/PlaylistsHelper.h"
#include "TolvaCore/Lists/ReadyMadeLists.h"
#include "TolvaCore/Lists/UtilityListOrder.h"

#include "VeskKitCore/Console.h"
#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Notifications/NotificationCenter.h"

namespace Tolva {

namespace {

AlbumList albumsForKeys(Library& library, const std::vector<QString>& keys)
{
    AlbumList albums;
    albums.reserve(keys.size());
    for (const QString& key : keys) {
        if (AlbumPtr album = library.lookups().albumForKey(key))
            albums.push_back(std::move(album));
    }
    return albums;
}

} // namespace

LibraryListManager::LibraryListManager(std::weak_ptr<Library> library)
    : library_(std::move(library))
    , groups_(std::make_shared<const LibraryPlaylistGroups>())
    , lists_(std::make_shared<const LibraryDynamicLists>())
    , updateQueue_(CoreLabels::queueLabel(QStringLiteral(".LibraryListManager.updateOperationQueue")))
{
}

std::shared_ptr<LibraryListManaging> LibraryListManager::make(Library& library)
{
    auto manager = std::make_shared<LibraryListManager>(library.weak_from_this());
    PlaylistsHelper::shared().setManager(manager, library.weak_from_this());
    return manager;
}

LibraryPlaylistGroups LibraryListManager::playlists() const
{
    std::lock_guard lock(mutex_);
    return *groups_;
}

LibraryDynamicLists LibraryListManager::lists() const
{
    std::lock_guard lock(mutex_);
    return *lists_;
}

template <class Change>
void LibraryListManager::changeGroups(Change&& change)
{
    std::lock_guard lock(mutex_);
    auto next = std::make_shared<LibraryPlaylistGroups>(*groups_);
    change(*next);
    groups_ = std::move(next);
}

void LibraryListManager::setUserPlaylists(PlaylistList playlists)
{
    changeGroups([&](LibraryPlaylistGroups& groups) { groups.user = std::move(playlists); });
}

void LibraryListManager::appendUserPlaylists(const PlaylistList& playlists)
{
    changeGroups([&](LibraryPlaylistGroups& groups) { groups.user.insert(groups.user.end(), playlists.begin(), playlists.end()); });
}

void LibraryListManager::setUtilityLists(PlaylistList lists)
{
    changeGroups([&](LibraryPlaylistGroups& groups) { groups.utility = std::move(lists); });
}

void LibraryListManager::buildLists()
{
    PlaylistList smart{ReadyMadeLists::likedSongs(library_)};
    PlaylistList utility;
    for (SmartPlaylistPtr& list : ReadyMadeLists::utilityLists(library_))
        utility.push_back(std::move(list));
    utility = UtilityListOrder::ordered(std::move(utility));
    changeGroups([&](LibraryPlaylistGroups& groups) {
        groups.smart = std::move(smart);
        groups.utility = std::move(utility);
    });
}

void LibraryListManager::refreshSmartPlaylistSongs()
{
    updateQueue_.async([weak = weak_from_this()] {
        withLiving(weak, [](LibraryListManager& manager) { manager.refreshSmartPlaylistSongsNow(); });
    });
}

void LibraryListManager::refreshSmartPlaylistSongsNow()
{
    const LibraryPlaylistGroups groups = playlists();
    for (const auto* group : {&groups.smart, &groups.utility}) {
        for (const PlaylistPtr& list : *group) {
            if (auto smart = std::dynamic_pointer_cast<SmartPlaylist>(list))
                smart->refreshNow();
        }
    }
    VeskKitCore::onMainQueue([weak = weak_from_this()] {
        if (auto manager = weak.lock())
            manager->notifyPlaylistsUpdated(true);
    });
}

void LibraryListManager::updateDynamicLists()
{
    updateQueue_.async([weak = weak_from_this()] {
        withLiving(weak, [](LibraryListManager& manager) { manager.updateDynamicListsNow(); });
    });
}

void LibraryListManager::updateDynamicListsNow()
{
    auto library = library_.lock();
    if (!library)
        return;
    const LibraryPlaylistGroups groups = playlists();
    if (!groups.smart.empty()) {
        if (auto liked = std::dynamic_pointer_cast<SmartPlaylist>(groups.smart.front()))
            liked->refreshNow();
    }
    const auto database = library->context().isAwaitingRestoreRestart() ? nullptr : library->context().database();
    if (database) {
        // Each list is replaced right after its query; a failure keeps the lists not reached yet.
        const auto store = [this](auto member, AlbumList albums) {
            std::lock_guard lock(mutex_);
            auto next = std::make_shared<LibraryDynamicLists>(*lists_);
            (*next).*member = std::move(albums);
            lists_ = std::move(next);
        };
        try {
            store(&LibraryDynamicLists::favoriteAlbums, albumsForKeys(*library, database->picks().albumKeysByPlayCount(500)));
            store(&LibraryDynamicLists::mostPlayedAlbums, albumsForKeys(*library, database->picks().mostPlayedAlbumKeys(15)));
            store(&LibraryDynamicLists::recentlyAddedAlbums,
                  albumsForKeys(*library, database->picks().albumKeysByEarliestAdded(15)));
        } catch (const std::exception& error) {
            VeskKitCore::printLine(QStringLiteral("updateDynamicLists SQL failed: ") + QString::fromUtf8(error.what()));
        }
    }
    releaseOffQueue(std::move(library));
    VeskKitCore::onMainQueue([weak = weak_from_this()] {
        if (auto manager = weak.lock())
            manager->notifyPlaylistsUpdated(true);
    });
}

void LibraryListManager::refreshSystemLibraryPlaylists()
{
    auto library = library_.lock();
    const auto updater = library ? library->context().neighbours().systemLibraryUpdater : nullptr;
    const auto allowed = [&] {
        return updater && !VeskKitCore::Defaults::boolFor(VeskKitCore::Defaults::Key(QStringLiteral("disconnectedFromSystemLibrary"))) &&
               updater->isAuthorized();
    };
    PlaylistList gathered;
    if (allowed())
        gathered = updater->systemLibraryPlaylists();
    // Access may have been withdrawn while gathering.
    if (!allowed())
        gathered.clear();
    changeGroups([&](LibraryPlaylistGroups& groups) { groups.systemLibrary = std::move(gathered); });
    releaseOffQueue(std::move(library));
    VeskKitCore::onMainQueue([weak = weak_from_this()] {
        if (auto manager = weak.lock())
            manager->notifyPlaylistsUpdated(false);
    });
}

void LibraryListManager::notifyPlaylistsUpdated(bool fromSmartPlaylists)
{
    VeskKitCore::NotificationCenter::defaultCenter().enqueue(
        {LibraryNotifications::playlistsDidUpdate(), nullptr, {{LibraryNotifications::fromSmartPlaylistsKey(), fromSmartPlaylists}}},
        VeskKitCore::NotificationCenter::PostingStyle::asSoonAsPossible, VeskKitCore::NotificationCenter::Coalescing::onName);
}

void LibraryListManager::addUpdateOperation(std::function<void()> operation)
{
    updateQueue_.async(std::move(operation));
}

} // namespace Tolva
