#pragma once

#include "TolvaCore/References/SongRef.h"
#include "TolvaCore/References/SongRefEvents.h"
#include "TolvaModel/Entities/EntityPointers.h"

#include "VeskKitCore/Logging/Logging.h"
#include "VeskKitCore/Storage/StorageManager.h"

#include <QPointer>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace VeskKitCore {
class ConcurrentQueue;
}

namespace Tolva {

// Turns song references into the library's songs. Keeps a map from reference key to song, asks the
// library's indexed lookup on a miss, rebuilds the map after library changes on a background queue,
// and tells of changes of the map through its events, two seconds after the last one. Nothing of the
// map is ever stored: every launch resolves afresh.
//
// Each library owns one, made empty with it (`Library::songRefs()`), and hands it to the playlists made
// for it. Held by shared pointers: queued work holds it weakly.
// The map, the registered keys and the rebuild flag are guarded by one lock, never held while the
// library is asked, so every operation may be called from any thread; the events live on the main thread.
class SongRefManager : public VeskKitCore::Storable,
                       public VeskKitCore::Logging,
                       public std::enable_shared_from_this<SongRefManager> {
    struct Passkey {};

public:
    using KeyList = std::vector<SongRefKey>;
    using SongMap = std::unordered_map<SongRefKey, SongPtr, SongRefKeyHash>;
    // The library's song with the key's four fields, or none; called on any thread.
    using Lookup = std::function<SongPtr(const SongRefKey&)>;

    // An empty manager that asks `lookup` on a miss.
    static std::shared_ptr<SongRefManager> make(Lookup lookup);

    // Deletes the manager file older builds left in the application-support folder (logged), never
    // reading it; the launch's library has it done once, off the main thread.
    void removeLegacyArchive() const;

    // Its changes of the map, on the main thread.
    SongRefEvents& events() const { return *events_; }
    static constexpr double cacheNotificationDelaySeconds = 2.0;

    // The queue on which the library's rebuilds and the playlists' scans run (several at once).
    static VeskKitCore::ConcurrentQueue& backgroundOperationQueue();

    // A new reference to the song; the song is entered into the map under the reference's key.
    SongRefPtr ref(const SongPtr& song);

    // Notes the key for the next rebuild and, with a song, maps the key to it.
    void registerKey(const SongRefKey& key, const SongPtr& song);
    // The same for many keys at once (one lock, at most one announcement).
    void registerKeys(const std::vector<std::pair<SongRefKey, SongPtr>>& keys);

    // The song the reference names, or none. A hit in the map answers at once; a miss asks the
    // library and remembers what it finds. A successful resolution refreshes the reference's
    // identifier, and fills in its track number when it had none (moving the map entry to the new key).
    SongPtr song(SongRef& ref);
    SongPtr song(const SongRefPtr& ref) { return ref ? song(*ref) : nullptr; }

    // The keys one rebuild resolves, and its place in the order in which rebuilds began.
    struct Rebuild {
        KeyList keys;
        std::uint64_t number = 0;
    };
    // Starts a rebuild: answers the keys to resolve again (the registered ones, else the mapped ones)
    // and empties the map. Changes of the map are not announced until the rebuild finishes.
    Rebuild beginRebuild();
    // Resolves the keys through the library on the calling thread, then finishes the rebuild on the
    // main queue.
    void rebuildMapCache(const Rebuild& rebuild);
    // Merges what the rebuild found (its entries win), forgets the registered keys, ends the rebuild,
    // announces the change and moves the generation on. Main thread. What a rebuild found is dropped
    // when a later one has begun since: it may predate the library change that the later one follows.
    void finishRebuild(const SongMap& found, std::uint64_t rebuildNumber);
    // beginRebuild() now, and rebuildMapCache() as an operation of the background queue.
    void requestRebuild();
    // Tells the readers on the main queue's next turn, without waiting out a burst, that resolutions
    // may differ: the library's update pass ended. Any thread.
    void announceUpdateNow();

    // Moves on by one at every finished rebuild; readers compare it to tell that resolutions may differ.
    std::int64_t generation() const noexcept { return generation_.load(std::memory_order_acquire); }
    bool isRebuilding() const;
    std::size_t mappedKeyCount() const;
    std::size_t registeredKeyCount() const;

    // Storable: the manager's stored form holds nothing, and nothing ever stores it; only its file name
    // is used, to delete what older builds left.
    QString storageName() const override { return QStringLiteral("SongRefManager"); }
    QByteArray encode() const override { return QByteArrayLiteral("{}"); }

    // Tests: forgets every key and song and ends any rebuild, as at launch.
    void resetForTesting();

    SongRefManager(Passkey, Lookup lookup);
    ~SongRefManager() override;
    SongRefManager(const SongRefManager&) = delete;
    SongRefManager& operator=(const SongRefManager&) = delete;

private:
    // One entry per key that is mapped to a song, registered since the last rebuild, or both.
    struct Entry {
        SongPtr song;
        bool registered = false;
    };
    using Entries = std::unordered_map<SongRefKey, Entry, SongRefKeyHash>;

    // Under the lock; each answers whether the map of songs changed.
    bool registerLocked(const SongRefKey& key, const SongPtr& song);
    bool setSongLocked(Entry& entry, const SongPtr& song);
    bool store(const SongRefKey& key, const SongPtr& song, std::uint64_t lookedUpAfter);
    bool remove(const SongRefKey& key, std::uint64_t lookedUpAfter);
    void mapChanged(bool changed);
    void scheduleNotification();

    mutable std::mutex mutex_;
    Entries entries_;
    std::size_t mappedCount_ = 0;
    std::size_t registeredCount_ = 0;
    bool isRebuilding_ = false;
    // Rebuilds begun so far. A lookup that started before the latest rebuild began may have read the
    // library as it was before the change that rebuild follows, so its answer is not kept.
    std::uint64_t rebuildsBegun_ = 0;
    std::atomic<std::int64_t> generation_{0};

    // The announcement's timing. A burst of changes queues one hop to the main thread and arms one timer,
    // which a later change moves on instead of adding another.
    struct Debounce {
        explicit Debounce(SongRefEvents* target) : events(target) {}
        std::atomic<bool> hopQueued{false};        // any thread: a hop to the main thread is on its way
        bool armed = false;                        // main thread: the timer waits
        std::chrono::steady_clock::time_point due; // main thread: two seconds after the latest change
        const QPointer<SongRefEvents> events;      // read on the main thread, where it lives
    };
    static void armNotification(std::weak_ptr<Debounce> weak, double seconds);
    // Deleted on its own thread, wherever the manager ends.
    struct DeleteOnOwnThread {
        void operator()(SongRefEvents* events) const;
    };

    const Lookup lookup_;
    const std::unique_ptr<SongRefEvents, DeleteOnOwnThread> events_;
    std::shared_ptr<Debounce> debounce_; // replaced only by resetForTesting, under the lock
};

} // namespace Tolva
