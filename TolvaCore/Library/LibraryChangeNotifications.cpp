/*
 * Carries the library's change announcements from any thread to the main thread and reacts to
 * requests and changed defaults. A change first moves the entity cache's version, then travels as
 * a payload to the main queue, where notifyDataUpdate enqueues the notification. Reloads and album
 * order changes all end in noteChange with a full refresh. The only state kept here is the time of
 * the last streaming announcement, guarded by its mutex.
 */
#include "TolvaCore/Library/LibraryChangeNotifications.h"

#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/PlaylistMetadataStorage.h"
#include "TolvaCore/Library/QueueOwnerRelease.h"

#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "TolvaModel/Entities/Album.h"

#include "VeskKitCore/Clock.h"
#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Notifications/NotificationCenter.h"

namespace Tolva {

namespace {

constexpr auto streamingNotifyInterval = std::chrono::milliseconds(2000);

std::optional<Album::Sorting> albumSortingInLibrary()
{
    return Album::sortingFromRawValue(VeskKitCore::Defaults::integerFor(DefaultsKey::albumSortingInLibrary()));
}

} // namespace

void LibraryChangeNotifications::enqueueCoalesced(const QString& name)
{
    VeskKitCore::NotificationCenter::defaultCenter().enqueue({name, nullptr, {}},
                                                             VeskKitCore::NotificationCenter::PostingStyle::asSoonAsPossible);
}

void LibraryChangeNotifications::noteChange(ChangeKind kind, const QSet<QString>& songIDs)
{
    // The version moves before the block is queued, so a reader that comes in between no longer
    // gets entries of the old version. The block holds the library weakly: if the library is gone
    // by then, the announcement is dropped.
    entityCache().bumpVersion();
    VeskKitCore::onMainQueue([weak = weakLibrary(), payload = LibraryChangePayload(kind, songIDs)] {
        if (auto library = weak.lock())
            library->notifyDataUpdate(payload);
    });
}

void LibraryChangeNotifications::notifyDataUpdate(const LibraryChangePayload& payload)
{
    debugLog(QStringLiteral("Notifying data update (%1, %2 IDs)")
                 .arg(caseName(payload.changeKind()))
                 .arg(payload.changedSongIDs().size()));
    // Updates still waiting under the same name become one, and mergedUserInfo joins their
    // payloads; without it the changed IDs of one of them would be lost.
    VeskKitCore::NotificationCenter::defaultCenter().enqueue(
        {LibraryNotifications::didUpdate(), nullptr, payload.userInfo()},
        VeskKitCore::NotificationCenter::PostingStyle::asSoonAsPossible,
        VeskKitCore::NotificationCenter::Coalescing::onName, &LibraryChangePayload::mergedUserInfo);
}

void LibraryChangeNotifications::notifyStreamingChange(const QSet<QString>& songIDs, const std::function<void()>& completion)
{
    const auto now = VeskKitCore::Clock::current().monotonicNow();
    bool notify = false;
    {
        // The lock covers only the check and the new time, so of two threads arriving together one
        // announces, and noteChange runs unlocked. With calls at 0, 1500 and 2000 ms the first and
        // third announce; the second does not, and it leaves the stored time at 0.
        std::lock_guard lock(streamingMutex_);
        if (!lastStreamingNotifyTime_ || now - *lastStreamingNotifyTime_ >= streamingNotifyInterval) {
            lastStreamingNotifyTime_ = now;
            notify = true;
        }
    }
    if (notify)
        noteChange(ChangeKind::songsAdded, songIDs);
    if (completion)
        completion();
}

void LibraryChangeNotifications::requestConvergence()
{
    noteChange(ChangeKind::fullRefresh);
    enqueueCoalesced(LibraryNotifications::convergenceRequested());
}

void LibraryChangeNotifications::convergeWithCurrentSongs()
{
    // Two hops: the reload waits its turn among the library's update operations, then moves to the
    // main queue, where reloadAfterChange belongs. Both blocks hold the library weakly, so a
    // waiting one does not keep it alive.
    library().addUpdateOperation([weak = weakLibrary()] {
        VeskKitCore::onMainQueue([weak] { withLiving(weak, [](Library& library) { library.reloadAfterChange(); }); });
    });
}

void LibraryChangeNotifications::reloadAfterChange(const std::function<void()>& completion)
{
    entityCache().bumpVersion();
    noteChange(ChangeKind::fullRefresh);
    updateDynamicLists();
    library().setNeedsSave();
    if (completion)
        completion();
}

void LibraryChangeNotifications::updateDynamicLists()
{
    const auto manager = neighbours().listManager;
    // The manager is captured weakly because the operation is handed to the manager itself; a
    // strong pointer would let its own pending work keep it alive.
    if (manager)
        manager->addUpdateOperation([weak = std::weak_ptr<LibraryListManaging>(manager)] {
            withLiving(weak, [](LibraryListManaging& living) { living.updateDynamicLists(); });
        });
}

void LibraryChangeNotifications::userPlaylistsChanged()
{
    const auto manager = neighbours().listManager;
    if (!manager)
        return;
    // This block holds the manager strongly, so it lives until the notice is given. The save does
    // not wait for that: it takes the user playlists as they are now, on the calling thread.
    VeskKitCore::onMainQueue([manager] { manager->notifyPlaylistsUpdated(false); });
    PlaylistMetadataStorage::shared().save(manager->playlists().user);
}

void LibraryChangeNotifications::preferencesChanged(const VeskKitCore::Notification& notification)
{
    const QVariant rawKey = notification.userInfo.value(VeskKitCore::Defaults::Notifications::UserInfo::rawKey());
    // A missing key gives an invalid QVariant, which also fails this test, so a notification that
    // names no key is ignored.
    if (rawKey.typeId() != QMetaType::QString)
        return;
    const QString key = rawKey.toString();
    if (key == DefaultsKey::albumSortingInLibrary().rawValue) {
        invalidateAlbumOrder();
    } else if (key == DefaultsKey::albumSortingInArtist().rawValue) {
        // The order within an artist shows in the library's album list only while that list is
        // sorted by artist; otherwise the cached albums stay.
        if (albumSortingInLibrary() == Album::Sorting::artistName)
            invalidateAlbumOrder();
    } else if (key.contains(QStringLiteral("utilityList"))) {
        enqueueCoalesced(LibraryNotifications::utilityListsChanged());
    }
}

void LibraryChangeNotifications::invalidateAlbumOrder()
{
    // The cached albums go before the change is announced, so a listener that reads the list again
    // cannot be handed the old order.
    library().resetCachedAlbums();
    entityCache().bumpVersion();
    library().setNeedsSave();
    noteChange(ChangeKind::fullRefresh);
}

void LibraryChangeNotifications::reshuffleAlbumsIfNeeded()
{
    // Only the shuffled order comes out different when it is built again, so under another sorting
    // the cached list is kept.
    if (albumSortingInLibrary() == Album::Sorting::shuffle)
        invalidateAlbumOrder();
}

} // namespace Tolva
