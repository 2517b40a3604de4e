#pragma once

#include "TolvaCore/Library/Changes/LibraryEvents.h"
#include "TolvaCore/Library/Neighbours/PlayQueueing.h"
#include "TolvaCore/Playback/Queue/QueueEventCoalescer.h"
#include "TolvaCore/Playback/Queue/QueueFile.h"
#include "TolvaCore/Playback/Queue/QueueSongSource.h"
#include "TolvaCore/Playback/Queue/QueueTypes.h"
#include "TolvaCore/References/SongRefEvents.h"

#include "VeskKitCore/Dispatch/CoalescedCall.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Tolva {

// Told synchronously of the queue's changes (the up next list).
class QueueDelegate {
public:
    virtual ~QueueDelegate() = default;
    virtual void queueModesDidChange() {}
    virtual void queueDidChange(QueueChangeReason) {}
    virtual void queueDidAdd(const SongList&, bool /*afterCurrent*/, bool /*suppressingVisualNotification*/) {}
};

// The one play queue of the process: the user's order, the playing order (a permutation while shuffle
// is on), the current position, a short history, the modes and the instant playlist; its file and its
// upkeep against the library. Main thread only: every field lives there, and its entry points assert
// it. The exceptions: the resolution scan of stale entries runs on a background queue, holding the
// queue weakly; `history()` reads a snapshot the main thread publishes, so the library's lists may
// take it on their own queue; and the file is read and written on its store's queue
// ("tolva.playback.queueFile"), from values the main thread takes, whose answers come back to the main
// thread through a weak reference.
//
// The saved state arrives a few turns after `load()`: until then a save writes nothing, unless the user
// set a queue of their own meanwhile, which then wins over the file's.
//
// Entries are SongRef objects compared by identity; the playing order's entry objects are the same as
// the user's order's, also after a restore, so removals under shuffle find the entry in both.
class Queue final : public PlayQueueing, public std::enable_shared_from_this<Queue> {
public:
    struct Options {
        std::shared_ptr<QueueSongSource> songs;
        QString filePath;           // the queue file; empty writes and reads nothing
        bool observeLibrary = true; // follow the library, the references and the settings
        LibraryEvents* library = nullptr; // the library's events it follows; none: no library
        SongRefEvents* references = nullptr; // its song references' events it follows; none: no library
    };
    static std::shared_ptr<Queue> create(Options options);
    ~Queue() override;

    // Its changes, told on the main thread; a receiver connects with a context object of its own.
    QueueEvents& events() const { return events_.events(); }

    // Reading.
    SongPtr currentSong() const;
    SongPtr nextSong() const;
    const SongList& active() const { return active_; }
    std::optional<std::int64_t> currentIndex() const { return currentIndex_; }
    void setCurrentIndex(std::optional<std::int64_t> index);
    std::optional<InstantPlaylist> instantPlaylist() const { return instantPlaylist_; }
    // Any thread: resolves the history published by the main thread.
    SongList history() const override;
    bool isEmpty() const override
    {
        TOLVA_ASSERT_MAIN_THREAD();
        return originalRefs_.empty();
    }
    std::int64_t remainingCount() const;
    bool isShufflingWholeLibrary() const;
    bool isStickyRepeat() const;
    bool isShuffleEnabled() const { return isShuffleEnabled_; }
    void setShuffleEnabled(bool enabled);
    RepeatMode repeatMode() const { return repeatMode_; }
    void setRepeatMode(RepeatMode mode);
    const SongRefList& originalRefs() const { return originalRefs_; }
    const SongRefList& activeRefs() const { return activeRefs_; }
    void setOriginalRefs(SongRefList refs) { originalRefs_ = std::move(refs); }
    // New entries for the songs, registered with the references of the queue's library.
    SongRefList newRefs(const SongList& songs);
    bool savesState() const { return savesState_; }
    void setSavesState(bool saves) { savesState_ = saves; }
    void setDelegate(std::weak_ptr<QueueDelegate> delegate) { delegate_ = std::move(delegate); }
    bool isSettingNewQueue() const { return isSettingNewQueue_; }
    void setSettingNewQueue(bool setting) { isSettingNewQueue_ = setting; }
    void setTemporarilyBlockingSongChangeNotification(bool block) { blockSongChange_ = block; }
    bool hasPendingRehydration() const { return pendingRehydration_.has_value(); }

    // Changing.
    void setNewQueue(const SongList& songs, std::optional<std::int64_t> startingAt, bool shuffled,
                     bool preserveCurrentSong, std::function<void()> completion = {});
    void add(const SongList& songs, bool afterCurrent, bool suppressVisualNotification = false);
    // Before the song at the index; at the count, after the last song.
    void insert(const SongList& songs, std::int64_t index);
    bool moveSong(std::int64_t from, std::int64_t to, std::optional<bool> intoInstantPlaylist = std::nullopt);
    void removeSong(std::int64_t index);
    // Several positions as one edit: one change notice however many songs go. The song playing stays.
    void removeSongs(std::vector<std::int64_t> indexes);
    void clear(bool notify = true);
    void clearUpcoming();
    void skipToNext();
    void skipToPrevious();
    void skipToSong(const SongPtr& song);
    void skipTo(std::int64_t index);
    void notifyQueueChanged(QueueChangeReason reason);
    void addToHistory(const SongPtr& song);
    void insertRefs(const SongRefList& refs, std::int64_t index);
    void requestCurrentSongChangeNotification();
    void announceCurrentSongOnNextTurn();
    void setNeedsSave();

    // Persistence and upkeep.
    void loadSavedState() override { load(); }
    // Reads the file off the main thread; the state is restored on the main thread when it arrives.
    void load();
    void restore(const PersistedQueueState& state);
    // Writes the state as it is now, off the main thread; a failure comes back to be tried again or told.
    void save();
    // Saves and waits until the file holds the state (at quit, when waiting is fine).
    void saveNow();
    // Waits for the file's reads and writes handed so far; their answers reach the main thread on its
    // next turns (tests).
    void waitForFile();
    PersistedQueueState persistedState() const;
    void libraryChanged(const LibraryChangePayload& payload);
    void cleanUpInvalidRefs();
    void removeInvalidRefs(const SongRefList& candidates);
    void allowsRepeatOneChanged();

    static constexpr std::size_t historyLimit = 50;
    static constexpr std::int64_t invalidIndex = std::numeric_limits<std::int64_t>::max();

private:
    struct Passkey {};

public:
    Queue(Passkey, Options options);

private:
    void observe();
    // Takes the song at the position out; false when it may not go. Announces nothing.
    bool takeOut(std::int64_t index);
    void primeCurrentSong();
    void indexAssigned(std::optional<std::int64_t> previous);
    void shuffleAssigned(bool previous);
    void repeatChangedBySelf(RepeatMode mode, bool evenWhenSame);
    void announceModes();
    void activeRefsChanged();
    SongRefList weightedOrder();
    std::optional<std::int64_t> firstActiveIndex(const std::function<bool(const SongPtr&)>& matches) const;
    // The playing-order entry behind a position of `active`, or -1.
    std::int64_t refIndexOfActive(std::int64_t activeIndex) const;
    // A change the user made: a restore still waiting for the library no longer replaces the queue.
    void userEdited();
    void postCurrentSongChanged();
    void publishHistory();
    void savedStateArrived(const std::optional<PersistedQueueState>& state);
    void saveEnded(const std::optional<QString>& failure);
    std::shared_ptr<QueueDelegate> delegate() const { return delegate_.lock(); }

    Options options_;
    QueueEventCoalescer events_;
    std::weak_ptr<QueueDelegate> delegate_;
    SongRefList originalRefs_;
    SongRefList activeRefs_;
    SongList active_;
    std::vector<std::int64_t> activeRefIndex_; // position in activeRefs_ of each entry of active_
    SongRefList historyRefs_;
    // A copy of `historyRefs_` for readers on other threads, replaced whole under its mutex.
    mutable std::mutex historySnapshotMutex_;
    std::shared_ptr<const SongRefList> historySnapshot_ = std::make_shared<const SongRefList>();
    std::optional<InstantPlaylist> instantPlaylist_;
    std::optional<std::int64_t> currentIndex_;
    SongPtr cachedCurrentSong_;
    bool isShuffleEnabled_ = false;
    RepeatMode repeatMode_ = RepeatMode::off;
    std::optional<PersistedQueueState> pendingRehydration_;
    bool isHydrating_ = false;
    bool savesState_ = true;
    bool isSettingNewQueue_ = false;
    bool blockSongChange_ = false;
    bool didRequestSongChange_ = false; // from the request until the announcement, two turns later
    int failedSaves_ = 0;               // in a row; the second is told to the user
    // From `load()` until the saved state arrives; and whether the user set a queue meanwhile.
    bool isLoading_ = false;
    bool editedWhileLoading_ = false;
    // None without a file path; its end waits for the work handed to it.
    std::unique_ptr<QueueFileStore> file_;
    // The queue's own deferred work, on the main thread: the current item's announcement (two turns on,
    // once however often asked meanwhile) and the save (when idle).
    VeskKitCore::CoalescedCall itemChangeCall_{[this] { announceCurrentSongOnNextTurn(); }};
    VeskKitCore::CoalescedCall saveCall_{[this] { save(); }, VeskKitCore::CoalescedCall::When::whenIdle};
    // The contexts of its connections to the library's events and the settings', which end with the queue.
    QObject libraryFollowing_;
    QObject settingsFollowing_;
};

} // namespace Tolva
