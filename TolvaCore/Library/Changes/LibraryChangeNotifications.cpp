/*
 * Turns a stored change into its announcements: the entity cache's version moves first, then the
 * change goes out as an event and to the kept tally, so whoever reacts to either finds the older
 * cache entries already outdated. Streamed batches are throttled before they enter that path,
 * while reloads, convergence requests and new album orders enter it as full refreshes. Convergence
 * takes two steps: one method asks for it as deferred work, another queues the reload that carries
 * it out. Failed writes go a separate way, to the log and to the user.
 */
#include "TolvaCore/Library/Changes/LibraryChangeNotifications.h"

#include "TolvaCore/Library/Reading/LibraryReadCaches.h"
#include "TolvaCore/Library/Changes/UpdateOperationQueue.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/Context/QueueOwnerRelease.h"
#include "TolvaCore/Library/Tally/KeptTally.h"

#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Song.h"
#include "TolvaModel/Entities/SongNaming.h"

#include "VeskKitCore/Clock.h"
#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

namespace Tolva {

LibraryChangeNotifications::LibraryChangeNotifications(LibraryContext& context, LibraryReadCaches& caches, UpdateOperationQueue& updateOperations)
    : context_(context), caches_(caches), updateOperations_(updateOperations)
{
}

namespace {

constexpr auto streamingNotifyInterval = std::chrono::milliseconds(2000);

std::optional<Album::Sorting> albumSortingInLibrary()
{
    return Album::sortingFromRawValue(VeskKitCore::Defaults::integerFor(DefaultsKey::albumSortingInLibrary()));
}

} // namespace

void LibraryChangeNotifications::noteChange(ChangeKind kind, const QSet<QString>& songIDs)
{
    // The identifiers let readers patch what they hold instead of reading it all again.
    const bool rowsNamed = kind != ChangeKind::fullRefresh && !songIDs.isEmpty();
    // A change without identifiers, such as songsAdded with an empty set, takes the same unnamed
    // form as a full refresh, because there are no rows to patch.
    context_.entityCache().bumpVersion(rowsNamed ? LibraryEntityCache::Change::rows(songIDs) : LibraryEntityCache::Change{});
    notifyDataUpdate(LibraryChangePayload(kind, songIDs));
}

// Called directly, this moves no cache version; a change that makes cached entities stale has to
// come through noteChange.
void LibraryChangeNotifications::notifyDataUpdate(const LibraryChangePayload& payload)
{
    context_.debugLog(QStringLiteral("Notifying data update (%1, %2 IDs)")
                 .arg(caseName(payload.changeKind()))
                 .arg(payload.changedSongIDs().size()));
    context_.events().changed(payload);
    // The lists follow from here, where the change was stored: their own announcement is the only hop
    // to the main thread on their way.
    context_.keptTally()->tell(KeptTally::Noted::songs, payload);
}

void LibraryChangeNotifications::notifyStreamingChange(const QSet<QString>& songIDs, const std::function<void()>& completion)
{
    const auto now = VeskKitCore::Clock::current().monotonicNow();
    bool notify = false;
    {
        std::lock_guard lock(streamingMutex_);
        // The first batch passes because no time is stored yet. Of batches at 0, 500, 1900 and
        // 2000 ms, those at 0 and 2000 are announced; each notice names the songs of its own
        // batch.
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

void LibraryChangeNotifications::reportWriteFailure(const QString& what, const LibraryError& failure)
{
    context_.logging().log(QStringLiteral("Write of %1 failed: %2").arg(what, failure.message()), VeskKitCore::LogType::error);
    // Both texts go in through one arg() call, so a song title that itself contains "%2" is not
    // taken for a marker, as it would be with chained calls.
    const QString message =
        VeskKitCore::localizedString(QStringLiteral("Alert.WriteFailed.Message"), QStringLiteral("Library"))
            .arg(what, failure.message());
    context_.events().writeFailed(message);
}

void LibraryChangeNotifications::reportWriteFailure(const SongList& songs, const LibraryError& failure)
{
    const auto count = static_cast<long long>(songs.size());
    // Exactly one song is named by title. An empty list falls to the count as well, so front() is
    // not reached without a song.
    reportWriteFailure(count == 1 ? titleOrIdentifier(*songs.front())
                                  : VeskKitCore::localizedCount("Counts", QT_TRANSLATE_N_NOOP("Counts", "%Ln song(s)"), count),
                       failure);
}

void LibraryChangeNotifications::requestConvergence()
{
    noteChange(ChangeKind::fullRefresh);
    context_.deferred().request(LibraryDeferredWork::Work::convergence);
}

void LibraryChangeNotifications::convergeWithCurrentSongs()
{
    updateOperations_.add(context_.whileAlive([this] { reloadAfterChange(); }));
}

void LibraryChangeNotifications::reloadAfterChange(const std::function<void()>& completion)
{
    // Noted before the lists are asked to update, so that their work does not start from entities
    // of the old version. The completion does not wait for the lists, whose update may still be
    // queued with their manager.
    noteChange(ChangeKind::fullRefresh);
    updateDynamicLists();
    context_.setNeedsSave();
    if (completion)
        completion();
}

void LibraryChangeNotifications::noteUserDataChange()
{
    // From here, not after a hop to the main thread.
    context_.keptTally()->tell(KeptTally::Noted::userData);
}

void LibraryChangeNotifications::updateDynamicLists()
{
    // The manager keeps the operation that acts on it, so the operation holds it weakly: a strong
    // pointer would keep the manager alive through its own queue.
    const auto manager = context_.neighbours().listManager;
    if (manager)
        manager->addUpdateOperation([weak = std::weak_ptr<LibraryListManaging>(manager)] {
            withLiving(weak, [](LibraryListManaging& living) { living.updateDynamicLists(); });
        });
}

void LibraryChangeNotifications::preferencesChanged(const VeskKitCore::Defaults::Key& changed)
{
    const QString& key = changed.rawValue;
    if (key == DefaultsKey::albumSortingInLibrary().rawValue) {
        invalidateAlbumOrder();
    } else if (key == DefaultsKey::albumSortingInArtist().rawValue) {
        // The order within an artist matters to the library's albums only while those are sorted
        // by artist name; under another sorting the cached order stands.
        if (albumSortingInLibrary() == Album::Sorting::artistName)
            invalidateAlbumOrder();
    } else if (key.contains(QStringLiteral("utilityList"))) {
        context_.deferred().request(LibraryDeferredWork::Work::utilityLists);
    }
}

void LibraryChangeNotifications::invalidateAlbumOrder()
{
    caches_.resetCachedAlbums();
    context_.setNeedsSave();
    noteChange(ChangeKind::fullRefresh);
}

void LibraryChangeNotifications::reshuffleAlbumsIfNeeded()
{
    if (albumSortingInLibrary() == Album::Sorting::shuffle)
        invalidateAlbumOrder();
}

} // namespace Tolva
