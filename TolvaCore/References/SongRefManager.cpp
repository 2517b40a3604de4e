/*
 * Resolves reference keys to songs through a locked map, with the library lookup as the fallback,
 * and announces changes in bursts. A miss in song() asks the library without the lock and stores
 * the answer only if no rebuild has begun since. A rebuild runs in three steps: beginRebuild()
 * empties the map and numbers the run, rebuildMapCache() looks the keys up, and finishRebuild()
 * merges the result on the main thread. Changes pass through mapChanged() to one shared timer, and
 * stay silent while a rebuild runs because its end announces them.
 */
#include "TolvaCore/References/SongRefManager.h"

#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Clock.h"
#include "VeskKitCore/Dispatch/ConcurrentQueue.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

namespace Tolva {

std::shared_ptr<SongRefManager> SongRefManager::make(Lookup lookup)
{
    return std::make_shared<SongRefManager>(Passkey{}, std::move(lookup));
}

void SongRefManager::removeLegacyArchive() const
{
    // Older builds archived the map; it is never read again.
    try {
        const QString path = VeskKitCore::StorageManager::filePath(storageName());
        if (!QFile::exists(path))
            return;
        QFile file(path);
        if (file.remove())
            log(QStringLiteral("Deleted disk archive at ") + path, VeskKitCore::LogType::info);
        else
            log(QStringLiteral("Failed to delete disk archive: ") + file.errorString(), VeskKitCore::LogType::warning);
    } catch (const std::exception& error) {
        log(QStringLiteral("Failed to delete disk archive: ") + QString::fromUtf8(error.what()),
            VeskKitCore::LogType::warning);
    }
}

VeskKitCore::ConcurrentQueue& SongRefManager::backgroundOperationQueue()
{
    // CPU-bound resolutions share the process's pool rather than keeping a thread per processor of
    // their own.
    return VeskKitCore::cpuPool();
}

// Members are initialised in the order of their declaration, so events_ must stay declared above
// debounce_, which takes its pointer.
SongRefManager::SongRefManager(Passkey, Lookup lookup)
    : lookup_(std::move(lookup))
    , events_(new SongRefEvents)
    , debounce_(std::make_shared<Debounce>(events_.get()))
{
    // Its signals are emitted on the main thread, whichever thread made the manager.
    if (const auto* application = QCoreApplication::instance())
        events_->moveToThread(application->thread());
}

// A direct delete from another thread could collide with an event being delivered to the object,
// so there the deletion is left to the event loop of the object's thread.
void SongRefManager::DeleteOnOwnThread::operator()(SongRefEvents* events) const
{
    if (events->thread() == QThread::currentThread())
        delete events;
    else
        events->deleteLater();
}

SongRefManager::~SongRefManager() = default;

SongRefPtr SongRefManager::ref(const SongPtr& song)
{
    auto ref = SongRef::describing(song);
    registerKey(ref->key(), song);
    return ref;
}

// Changes of an entry's song go through here so that mappedCount_ stays equal to the number of
// entries with a song. Going from none to A counts 1, from A to B leaves 1, and from B to none
// gives 0.
bool SongRefManager::setSongLocked(Entry& entry, const SongPtr& song)
{
    if (entry.song == song)
        return false;
    if (!entry.song)
        ++mappedCount_;
    else if (!song)
        --mappedCount_;
    entry.song = song;
    return true;
}

bool SongRefManager::registerLocked(const SongRefKey& key, const SongPtr& song)
{
    Entry& entry = entries_[key];
    if (!entry.registered) {
        entry.registered = true;
        ++registeredCount_;
    }
    // Without a song this is a registration only: an earlier mapping stays as it is and the map
    // counts as unchanged.
    return song && setSongLocked(entry, song);
}

void SongRefManager::registerKey(const SongRefKey& key, const SongPtr& song)
{
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        changed = registerLocked(key, song);
    }
    // mapChanged() takes the same non-recursive lock, so it must run after the guard's scope has
    // closed.
    mapChanged(changed);
}

void SongRefManager::registerKeys(const std::vector<std::pair<SongRefKey, SongPtr>>& keys)
{
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        // The call stands before the "or": the other way round, the first change would
        // short-circuit the rest and leave later keys unregistered.
        for (const auto& [key, song] : keys)
            changed = registerLocked(key, song) || changed;
    }
    mapChanged(changed);
}

// lookedUpAfter is the value of rebuildsBegun_ read before the library was asked. If it was 3 and
// a rebuild has since made it 4, the song is dropped and the map is left alone. The song must not
// be null, or an entry with neither song nor registration could remain.
bool SongRefManager::store(const SongRefKey& key, const SongPtr& song, std::uint64_t lookedUpAfter)
{
    std::lock_guard lock(mutex_);
    if (lookedUpAfter != rebuildsBegun_)
        return false;
    return setSongLocked(entries_[key], song);
}

bool SongRefManager::remove(const SongRefKey& key, std::uint64_t lookedUpAfter)
{
    std::lock_guard lock(mutex_);
    if (lookedUpAfter != rebuildsBegun_)
        return false;
    const auto found = entries_.find(key);
    if (found == entries_.end())
        return false;
    const bool changed = setSongLocked(found->second, nullptr);
    // A registered key keeps its entry without a song, so that the next rebuild still tries to
    // resolve it.
    if (!found->second.registered)
        entries_.erase(found);
    return changed;
}

SongPtr SongRefManager::song(SongRef& ref)
{
    const SongRefKey key = ref.key();
    SongPtr found;
    std::uint64_t rebuildsSeen = 0;
    {
        std::lock_guard lock(mutex_);
        // Read under the lock and before the lookup; a count taken afterwards would let an answer
        // from before a rebuild pass as fresh.
        rebuildsSeen = rebuildsBegun_;
        if (const auto hit = entries_.find(key); hit != entries_.end())
            found = hit->second.song;
    }
    if (found) {
        ref.setSongIdentifier(found->identifier());
        return found;
    }

    found = lookup_(key);
    // A failed lookup also clears a song that another thread may have mapped to this key in the
    // meantime.
    mapChanged(found ? store(key, found, rebuildsSeen) : remove(key, rebuildsSeen));
    if (!found)
        return nullptr;

    ref.setSongIdentifier(found->identifier());
    // A track number of 0 on the song counts as none. For a key without a number and a song with
    // number 7, the song is first stored under the short key, then the reference takes 7, and the
    // entry moves to the key with 7.
    if (!key.trackNumber && found->albumTrackNumber() != 0) {
        ref.setTrackNumber(found->albumTrackNumber());
        const SongRefKey completed = ref.key();
        const bool removed = remove(key, rebuildsSeen);
        const bool stored = store(completed, found, rebuildsSeen);
        mapChanged(removed || stored);
    }
    return found;
}

// Numbering the run, collecting the keys and emptying the map happen under one lock, so a lookup
// begun earlier can't slip its song into the emptied map. With 2 registered and 5 mapped keys only
// the 2 are answered; with none registered, the 5 are.
SongRefManager::Rebuild SongRefManager::beginRebuild()
{
    std::lock_guard lock(mutex_);
    Rebuild rebuild{{}, ++rebuildsBegun_};
    KeyList& keys = rebuild.keys;
    // The registered keys, else the mapped ones.
    const bool registeredOnly = registeredCount_ > 0;
    keys.reserve(registeredOnly ? registeredCount_ : mappedCount_);
    for (const auto& [key, entry] : entries_) {
        if (registeredOnly ? entry.registered : entry.song != nullptr)
            keys.push_back(key);
    }
    isRebuilding_ = true;
    // Registrations stay until the rebuild finishes; the songs go.
    for (auto entry = entries_.begin(); entry != entries_.end();) {
        setSongLocked(entry->second, nullptr);
        entry = entry->second.registered ? std::next(entry) : entries_.erase(entry);
    }
    return rebuild;
}

// The lookups run without the lock, so resolving goes on in other threads meanwhile. Keys without
// a song are left out of the result.
void SongRefManager::rebuildMapCache(const Rebuild& rebuild)
{
    SongMap found;
    for (const auto& key : rebuild.keys) {
        if (SongPtr song = lookup_(key))
            found.emplace(key, std::move(song));
    }
    VeskKitCore::onMainQueue([weak = weak_from_this(), found = std::move(found), number = rebuild.number] {
        if (const auto self = weak.lock())
            self->finishRebuild(found, number);
    });
}

void SongRefManager::finishRebuild(const SongMap& found, std::uint64_t rebuildNumber)
{
    TOLVA_ASSERT_MAIN_THREAD();
    {
        std::lock_guard lock(mutex_);
        if (rebuildNumber == rebuildsBegun_) {
            // Overwrites songs that were mapped while the rebuild ran.
            for (const auto& [key, song] : found)
                setSongLocked(entries_[key], song);
        }
        // With the registrations gone, an entry without a song has no reason to stay and is
        // erased; this also happens when the rebuild's songs were dropped.
        for (auto entry = entries_.begin(); entry != entries_.end();) {
            entry->second.registered = false;
            entry = entry->second.song ? std::next(entry) : entries_.erase(entry);
        }
        registeredCount_ = 0;
        isRebuilding_ = false;
    }
    // Goes round mapChanged() because changes were held back during the rebuild; the announcement
    // is made even if the songs came out the same. It takes the lock itself, hence after the
    // scope.
    scheduleNotification();
    generation_.fetch_add(1, std::memory_order_acq_rel);
}

// The map is already emptied when this returns; only the lookups wait for the background queue.
void SongRefManager::requestRebuild()
{
    Rebuild rebuild = beginRebuild();
    backgroundOperationQueue().async([weak = weak_from_this(), rebuild = std::move(rebuild)] {
        if (const auto self = weak.lock())
            self->rebuildMapCache(rebuild);
    });
}

// Leaves the timer alone, so a burst already waiting still gives its own signal later.
void SongRefManager::announceUpdateNow()
{
    VeskKitCore::onMainQueue([weak = weak_from_this()] {
        if (const auto self = weak.lock())
            emit self->events().cacheUpdated();
    });
}

bool SongRefManager::isRebuilding() const
{
    std::lock_guard lock(mutex_);
    return isRebuilding_;
}

std::size_t SongRefManager::mappedKeyCount() const
{
    std::lock_guard lock(mutex_);
    return mappedCount_;
}

std::size_t SongRefManager::registeredKeyCount() const
{
    std::lock_guard lock(mutex_);
    return registeredCount_;
}

void SongRefManager::mapChanged(bool changed)
{
    if (changed && !isRebuilding())
        scheduleNotification();
}

void SongRefManager::scheduleNotification()
{
    // A burst of changes gives one notification, two seconds after the last of them.
    std::shared_ptr<Debounce> debounce;
    {
        std::lock_guard lock(mutex_);
        debounce = debounce_;
    }
    // exchange() answers the previous value, so of several threads arriving together only one
    // queues the hop.
    if (debounce->hopQueued.exchange(true))
        return; // the hop on its way takes this change's time as its own
    std::weak_ptr<Debounce> weak = debounce;
    VeskKitCore::onMainQueue([weak] {
        TOLVA_ASSERT_MAIN_THREAD(); // the timer's state is the main thread's
        const auto current = weak.lock();
        if (!current)
            return;
        // Cleared before the time is taken: a change arriving from here on queues its own hop and
        // moves the due time, instead of being swallowed.
        current->hopQueued.store(false);
        current->due = VeskKitCore::Clock::current().monotonicNow()
                       + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(cacheNotificationDelaySeconds));
        if (current->armed)
            return;
        current->armed = true;
        armNotification(weak, cacheNotificationDelaySeconds);
    });
}

// The timer is never restarted; it checks on firing whether the due time has moved. With hops at 0
// and 1.5 seconds it fires at 2, finds 3.5 due, waits another 1.5 and then emits once.
void SongRefManager::armNotification(std::weak_ptr<Debounce> weak, double seconds)
{
    VeskKitCore::delay(seconds, [weak] {
        TOLVA_ASSERT_MAIN_THREAD();
        const auto current = weak.lock();
        if (!current)
            return;
        const auto now = VeskKitCore::Clock::current().monotonicNow();
        if (now < current->due) {
            armNotification(weak, std::chrono::duration<double>(current->due - now).count());
            return;
        }
        // Cleared before the signal, so that a later change arms a new timer.
        current->armed = false;
        if (current->events)
            emit current->events->cacheUpdated();
    });
}

void SongRefManager::resetForTesting()
{
    std::lock_guard lock(mutex_);
    entries_.clear();
    mappedCount_ = 0;
    registeredCount_ = 0;
    isRebuilding_ = false;
    ++rebuildsBegun_; // what a rebuild still under way finds is not kept
    generation_.store(0);
    // Dropping the old state silences its hop and timer, which hold it weakly and find nothing.
    debounce_ = std::make_shared<Debounce>(events_.get());
}

} // namespace Tolva
