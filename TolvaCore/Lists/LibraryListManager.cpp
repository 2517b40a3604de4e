/*
 * Keeps a library's playlist groups and its three album lists, and brings them up to date on an
 * update queue. Changes are first noted, as song changes, due flags or reads waiting in the tally;
 * a run then takes the notes, lets each smart list refresh or follow, fills the album lists from
 * the tally and announces the result. Groups and lists are snapshots behind `mutex_`, replaced
 * whole rather than edited, so a reader gets a consistent state and the lock is held briefly.
 */
#include "TolvaCore/Lists/LibraryListManager.h"
#include "TolvaCore/Library/Tally/KeptTally.h"

#include "TolvaCore/Foundation/CoreLabels.h"
#include "TolvaCore/Library/Context/QueueOwnerRelease.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Lists/PlaylistsHelper.h"
#include "TolvaCore/Lists/ReadyMadeLists.h"
#include "TolvaCore/Lists/UtilityListOrder.h"

#include "TolvaModel/Defaults/DefaultsKeys.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Logging/LogCategories.h"

namespace Tolva {

namespace {

AlbumList albumsForKeys(Library& library, const std::vector<QString>& keys)
{
    AlbumList albums;
    albums.reserve(keys.size());
    for (const QString& key : keys) {
        // A key for which the library has no album is skipped, so the answer keeps the order of
        // the keys but may be shorter.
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
    , updateQueue_(CoreLabels::queueLabel(QStringLiteral(".lists.updates")))
{
}

std::shared_ptr<LibraryListManager> LibraryListManager::make(Library& library)
{
    // The library must already be owned by a shared pointer here; otherwise weak_from_this gives
    // an empty pointer and the manager finds no library.
    return makeQueueOwner<LibraryListManager>(library.weak_from_this());
}

std::shared_ptr<LibraryListManager> LibraryListManager::make(Library& library, const std::weak_ptr<PlaylistsHelper>& playlists)
{
    auto manager = make(library);
    if (const auto helper = playlists.lock())
        helper->setManager(manager, library.weak_from_this());
    return manager;
}

void LibraryListManager::queueMovedOn()
{
    // History is the queue's: it runs again when the queue moves to another song, which changes no song.
    historyDue_.store(true);
    // Follows the flag, so that the run queued here, or one still waiting, finds it set.
    updateDynamicLists();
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
    // The change works on a copy, so a throw leaves the current groups in place. It runs with
    // `mutex_` held and must not call `playlists()` or anything else that takes this non-recursive
    // lock.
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
    TOLVA_ASSERT_MAIN_THREAD();
    // Read before the groups are replaced, since the old lists supply the answers the new ones
    // start with.
    const LibraryPlaylistGroups previous = playlists();
    // A list made again starts from the answer of the list it replaces.
    const auto seeded = [](SmartPlaylistPtr list, const PlaylistList& before) {
        const QString key = UtilityListOrder::keyOf(*list);
        for (const PlaylistPtr& old : before) {
            const auto smart = std::dynamic_pointer_cast<SmartPlaylist>(old);
            // The match is by key, because the objects are new. A list without a predecessor of
            // the same key starts without an answer to adopt.
            if (smart && UtilityListOrder::keyOf(*smart) == key) {
                list->adoptAnswer(*smart);
                break;
            }
        }
        return list;
    };
    PlaylistList smart{seeded(ReadyMadeLists::likedSongs(library_), previous.smart)};
    PlaylistList utility;
    for (SmartPlaylistPtr& list : ReadyMadeLists::utilityLists(library_))
        utility.push_back(seeded(std::move(list), previous.utility));
    utility = UtilityListOrder::ordered(std::move(utility));
    // Both groups change in one step, so no reader sees new smart lists beside old utility lists;
    // the other groups are carried over.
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
    // The lists are refreshed from a snapshot without the lock, so `playlists()` stays available
    // meanwhile.
    const LibraryPlaylistGroups groups = playlists();
    for (const auto* group : {&groups.smart, &groups.utility}) {
        for (const PlaylistPtr& list : *group) {
            if (auto smart = std::dynamic_pointer_cast<SmartPlaylist>(list))
                smart->refreshNow();
        }
    }
    notifyPlaylistsUpdated(true);
}

void LibraryListManager::updateDynamicLists()
{
    // Folds calls together: the exchange answers the earlier value, so of five calls before the
    // run starts only the first queues one.
    if (updateQueued_.exchange(true))
        return;
    updateQueue_.async([weak = weak_from_this()] {
        withLiving(weak, [](LibraryListManager& manager) {
            // Cleared before the work starts, so a change that arrives during the run queues
            // another; cleared afterwards, such a change could go without one.
            manager.updateQueued_.store(false);
            manager.updateDynamicListsNow();
        });
    });
}

std::shared_ptr<KeptTally> LibraryListManager::keptTally()
{
    {
        std::lock_guard lock(mutex_);
        if (tally_)
            return tally_;
    }
    // May be null once the library is gone; `of` then answers a tally of its own.
    auto library = library_.lock();
    // The library's tally, taken outside the lock: making one observes notifications.
    auto tally = KeptTally::of(library);
    library.reset();
    // A change noted after a run started brings another run.
    auto listening = tally->listen([weak = weak_from_this()](KeptTally::Noted noted, const std::optional<LibraryChangePayload>& payload) {
        // Held weakly, because the manager keeps the listening handle and a strong pointer would
        // keep the manager alive through its own listener.
        if (const auto manager = weak.lock()) {
            if (noted == KeptTally::Noted::userData) {
                manager->likedDue_.store(true);
            } else {
                std::lock_guard lock(manager->mutex_);
                manager->songChanges_.add(payload);
            }
            // Comes after the change is noted, so that the run it asks for finds it.
            manager->updateDynamicLists();
        }
    });
    std::lock_guard lock(mutex_);
    // Two threads may both get this far. The first to lock stores its tally and handle; the
    // other's handle is dropped on return, so a change isn't noted twice. Being declared last, the
    // lock is released before that handle goes.
    if (!tally_) {
        tally_ = std::move(tally);
        tallyListening_ = std::move(listening);
    }
    return tally_;
}

void LibraryListManager::noteLibraryChange(const std::optional<LibraryChangePayload>& payload)
{
    // Reaches only the tally: noteChange tells no listener, so the smart lists hear nothing and no
    // run is queued here.
    keptTally()->noteChange(payload);
}

void LibraryListManager::noteUserDataChange()
{
    // Marks Liked Songs for the next run but doesn't ask for one.
    likedDue_.store(true);
    keptTally()->noteUserDataChange();
}

void LibraryListManager::updateDynamicListsNow()
{
    auto library = library_.lock();
    if (!library)
        return;
    // The smart lists follow the songs' changes here, so that their announcement is this run's one.
    // Plays and likes change no song: Liked Songs runs for them (and for its first answer) too.
    LibrarySongChanges changes;
    {
        std::lock_guard lock(mutex_);
        // Takes what has gathered and leaves an empty set, so changes that come in from here on
        // belong to the next run.
        std::swap(changes, songChanges_);
    }
    const LibraryPlaylistGroups groups = playlists();
    // Read and cleared in one step, before the refresh: a like set during the refresh raises the
    // flag again for a later run.
    const bool likedDue = likedDue_.exchange(false);
    const bool historyDue = historyDue_.exchange(false);
    for (const auto* group : {&groups.smart, &groups.utility}) {
        for (const PlaylistPtr& list : *group) {
            const auto smart = std::dynamic_pointer_cast<SmartPlaylist>(list);
            if (!smart)
                continue;
            const auto& key = smart->description().defaultsKey;
            // buildLists puts Liked Songs first in the smart group, so it is known by its place. A
            // list refreshed here or for history isn't also handed the changes.
            if (likedDue && !groups.smart.empty() && list == groups.smart.front())
                smart->refreshNow();
            else if (historyDue && key && key->rawValue == DefaultsKey::utilityListRecentPlayed().rawValue)
                smart->refreshNow();
            else
                smart->followChanges(changes);
        }
    }
    // Without a usable database the album lists stay as they are, yet the run still announces the
    // smart lists.
    const auto database = library->isAwaitingRestoreRestart() ? nullptr : library->database();
    if (database) {
        // One tally serves the three lists; a failure keeps the lists as they were.
        const auto store = [this](auto member, AlbumList albums) {
            // Each list is published by itself, and its albums are looked up before the lock is
            // taken. A throw part way therefore keeps the lists already stored and leaves the rest
            // as they were.
            std::lock_guard lock(mutex_);
            auto next = std::make_shared<LibraryDynamicLists>(*lists_);
            (*next).*member = std::move(albums);
            lists_ = std::move(next);
        };
        try {
            const auto tally = keptTally()->current(*database);
            store(&LibraryDynamicLists::favoriteAlbums, albumsForKeys(*library, tally->likedAlbumKeysByPlays(500)));
            store(&LibraryDynamicLists::mostPlayedAlbums, albumsForKeys(*library, tally->mostPlayedAlbumKeys(15)));
            store(&LibraryDynamicLists::recentlyAddedAlbums, albumsForKeys(*library, tally->albumKeysByEarliestAdded(15)));
        } catch (const std::exception& error) {
            qCWarning(Log::lists).noquote() << QStringLiteral("updateDynamicLists SQL failed: ") + QString::fromUtf8(error.what());
        }
    }
    // Let go before the announcement, which locks the library anew and is skipped if it is gone.
    library.reset();
    notifyPlaylistsUpdated(true);
}

void LibraryListManager::refreshSystemLibraryPlaylists()
{
    auto library = library_.lock();
    const auto updater = library ? library->neighbours().systemLibraryUpdater : nullptr;
    // Asked afresh at each call; a missing updater answers false before anything else is looked
    // at.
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
    // Stored even when empty, so that losing access clears the lists gathered earlier.
    changeGroups([&](LibraryPlaylistGroups& groups) { groups.systemLibrary = std::move(gathered); });
    library.reset();
    notifyPlaylistsUpdated(false);
}

void LibraryListManager::notifyPlaylistsUpdated(bool fromSmartPlaylists)
{
    if (const auto library = library_.lock())
        library->announcePlaylistsChanged(fromSmartPlaylists);
}

void LibraryListManager::addUpdateOperation(std::function<void()> operation)
{
    // Unlike the manager's own runs, the operation gets no check that the manager still lives;
    // whatever it uses, it must keep alive or check itself.
    updateQueue_.async(std::move(operation));
}

} // namespace Tolva
