/*
 * Keeps the play queue as two lists of shared entries, originalRefs_ in the user's order and
 * activeRefs_ in playing order. The songs that the playing order resolves to form active_, and
 * currentIndex_ is a position in active_. An edit changes the lists, rebuilds active_, corrects
 * the index and then notifies. Assigning the index records history and asks for a song
 * announcement on a later turn, which blockSongChange_ suppresses when the same song has merely
 * moved. Changes also request a delayed save, and load() brings the saved state back through
 * restore(). State belongs to the main thread; history() reads a locked snapshot instead.
 */
#include "TolvaCore/Playback/Queue/Queue.h"

#include "TolvaCore/Foundation/Notices.h"
#include "TolvaCore/Foundation/LibraryChangePayload.h"
#include "TolvaCore/Library/LibraryHolder.h"
#include "TolvaCore/References/SongRefManager.h"
#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Defaults/DefaultsEvents.h"
#include "VeskKitCore/Dispatch/ConcurrentQueue.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <algorithm>
#include <functional>
#include <cmath>
#include <random>
#include <unordered_map>
#include <unordered_set>

namespace Tolva {

using VeskKitCore::Defaults;

namespace {
// One generator per thread, seeded on first use, so drawing needs no lock.
std::mt19937_64& randomSource()
{
    thread_local std::mt19937_64 generator{std::random_device{}()};
    return generator;
}

// Signed, so that an empty list's count minus one is -1 and compares properly with indexes that
// may be negative.
std::int64_t count(const auto& list) { return static_cast<std::int64_t>(list.size()); }
} // namespace

// observe() takes weak_from_this(), which yields a usable pointer only once a shared_ptr owns the
// queue. That is why it runs here and not in the constructor.
std::shared_ptr<Queue> Queue::create(Options options)
{
    auto queue = std::make_shared<Queue>(Passkey{}, std::move(options));
    queue->observe();
    VeskKitCore::delay(0.1, [weak = std::weak_ptr<Queue>(queue)] {
        if (auto self = weak.lock())
            self->primeCurrentSong();
    });
    return queue;
}

Queue::Queue(Passkey, Options options) : options_(std::move(options))
{
    // Told of no songs, it finds none.
    if (!options_.songs)
        options_.songs = QueueSongSource::library(std::make_shared<LibraryHolder>());
    // Without a path file_ stays null, and save(), load() and waitForFile() do nothing.
    if (!options_.filePath.isEmpty())
        file_ = std::make_unique<QueueFileStore>(options_.filePath);
}

Queue::~Queue() = default;

void Queue::observe()
{
    std::weak_ptr<Queue> weak = weak_from_this();
    // This return also skips the settings below, so such a queue does not hear allowsRepeatOne
    // change either.
    if (!options_.observeLibrary)
        return;
    if (options_.library)
        QObject::connect(options_.library, &LibraryEvents::changed, &libraryFollowing_, [weak](const LibraryChangePayload& payload) {
            if (auto self = weak.lock())
                self->libraryChanged(payload);
        });
    if (options_.references)
        QObject::connect(options_.references, &SongRefEvents::cacheUpdated, &libraryFollowing_, [weak] {
            if (auto self = weak.lock())
                self->cleanUpInvalidRefs();
        }, Qt::QueuedConnection);
    // Heard at once when written on the main thread (the queue's), else on its turn.
    VeskKitCore::DefaultsEvents::followOnMainThread(&settingsFollowing_, [weak](const Defaults::Key& key) {
        if (auto self = weak.lock(); self && key == DefaultsKey::allowsRepeatOne())
            self->allowsRepeatOneChanged();
    });
}

// Fills the cache directly, without the history entry and announcement that setCurrentIndex would
// cause. The index is held to the last entry: 5 in a list of 3 becomes 2, and an empty list gives
// -1, which the next test rejects.
void Queue::primeCurrentSong()
{
    if (!currentIndex_)
        return;
    const std::int64_t k = std::min(count(activeRefs_) - 1, *currentIndex_);
    if (k >= 0 && k < count(active_))
        cachedCurrentSong_ = active_[static_cast<std::size_t>(k)];
}

// MARK: Reading

SongPtr Queue::currentSong() const
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (!currentIndex_ || *currentIndex_ < 0 || *currentIndex_ >= count(active_))
        return nullptr;
    // The cached song was looked up by identifier when the index was assigned; the list's own song
    // serves when that lookup found none or the cache was reset.
    return cachedCurrentSong_ ? cachedCurrentSong_ : active_[static_cast<std::size_t>(*currentIndex_)];
}

SongPtr Queue::nextSong() const
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (!currentIndex_)
        return nullptr;
    if (repeatMode_ == RepeatMode::one)
        return currentSong();
    // With three songs and index 2, k is 3: repeat all wraps to the first song, otherwise there is
    // no next one.
    const std::int64_t k = *currentIndex_ + 1;
    if (k == count(active_))
        return repeatMode_ == RepeatMode::all && !active_.empty() ? active_.front() : nullptr;
    return k >= 0 && k < count(active_) ? active_[static_cast<std::size_t>(k)] : nullptr;
}

// Does not need the main thread for the list itself: it takes the shared snapshot under the lock
// and resolves the entries after releasing it. Entries that no longer resolve are left out.
SongList Queue::history() const
{
    std::shared_ptr<const SongRefList> refs;
    {
        std::lock_guard lock(historySnapshotMutex_);
        refs = historySnapshot_;
    }
    SongList songs;
    for (const auto& ref : *refs)
        if (auto song = options_.songs->song(ref))
            songs.push_back(song);
    return songs;
}

void Queue::publishHistory()
{
    TOLVA_ASSERT_MAIN_THREAD();
    // A fresh copy per publication leaves a reader that holds the previous snapshot with an
    // unchanged list, and the copying happens before the lock is taken. Every change of
    // historyRefs_ has to be followed by this call, or history() keeps answering the old list.
    auto snapshot = std::make_shared<const SongRefList>(historyRefs_);
    std::lock_guard lock(historySnapshotMutex_);
    historySnapshot_ = std::move(snapshot);
}

std::int64_t Queue::remainingCount() const
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (active_.empty())
        return 0;
    // Five songs at index 1 leave 3. Without an index the first song counts as current, which
    // leaves 4.
    return count(active_) - currentIndex_.value_or(0) - 1;
}

bool Queue::isShufflingWholeLibrary() const
{
    return isShuffleEnabled_ && count(originalRefs_) == options_.songs->shuffleableSongCount();
}

bool Queue::isStickyRepeat() const { return Defaults::boolFor(DefaultsKey::stickyRepeat()); }

// MARK: Index, shuffle and repeat

void Queue::setCurrentIndex(std::optional<std::int64_t> index)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const auto previous = currentIndex_;
    currentIndex_ = index;
    indexAssigned(previous);
}

// Checks the index just stored against the lists, so they must be up to date before it is
// assigned. The previous value decides whether this counts as a change; the announcement at the
// end is requested either way, which is how replaying the same index reaches the listeners.
void Queue::indexAssigned(std::optional<std::int64_t> previous)
{
    // Replaying a song assigns the same index, which the comparison below takes for no change, so
    // the replay enters the history here.
    if (repeatMode_ == RepeatMode::one)
        if (auto song = currentSong())
            addToHistory(song);
    const auto n = currentIndex_;
    if (n != previous) {
        if (!n) {
            // A queue with entries does not stay without an index: it falls back to the first
            // position. clear() therefore empties the lists before it assigns nullopt.
            if (!originalRefs_.empty())
                currentIndex_ = 0;
            cachedCurrentSong_.reset();
        } else if (*n < 0 || *n >= count(active_)) {
            // The cached song may remain, but currentSong() answers null as long as there is no
            // index.
            currentIndex_.reset();
        } else if (originalRefs_.empty()) {
            currentIndex_.reset();
            instantPlaylist_.reset();
        } else {
            // Playback has gone past the block of added songs, so the next add() starts a new
            // block behind the current song.
            if (instantPlaylist_ && *n > instantPlaylist_->lastIndex())
                instantPlaylist_.reset();
            const SongPtr& atIndex = active_[static_cast<std::size_t>(*n)];
            cachedCurrentSong_ = options_.songs->songForId(atIndex->identifier());
            addToHistory(cachedCurrentSong_ ? cachedCurrentSong_ : atIndex);
        }
        setNeedsSave();
    }
    VeskKitCore::onMainQueue([weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->requestCurrentSongChangeNotification();
    });
}

void Queue::setShuffleEnabled(bool enabled)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const bool previous = isShuffleEnabled_;
    isShuffleEnabled_ = enabled;
    shuffleAssigned(previous);
}

// Rebuilds the playing order even when the mode stays the same: setNewQueue() and add() fill
// originalRefs_ alone and rely on this call to fill activeRefs_. Only a real change of mode goes
// on to follow the current song and announce the modes.
void Queue::shuffleAssigned(bool previous)
{
    // While restore() runs, the saved playing order stands; a call arriving then changes the flag
    // without reordering anything.
    if (isHydrating_)
        return;
    const SongPtr current = currentSong();
    if (isShuffleEnabled_ && isShufflingWholeLibrary()) {
        activeRefs_ = weightedOrder();
    } else if (isShuffleEnabled_) {
        activeRefs_ = originalRefs_;
        std::shuffle(activeRefs_.begin(), activeRefs_.end(), randomSource());
    } else {
        activeRefs_ = originalRefs_;
    }
    activeRefsChanged();
    if (isShuffleEnabled_ == previous)
        return;
    if (current) {
        const QString id = current->identifier();
        // The current song keeps playing at its new position, so the announcement is blocked.
        // setCurrentIndex asks for one even when the position is the same, and that one uses up
        // the flag.
        if (auto i = firstActiveIndex([&](const SongPtr& song) { return song->identifier() == id; })) {
            blockSongChange_ = true;
            setCurrentIndex(*i);
        }
    }
    announceModes();
}

// Gives each entry the random key -ln(u) / weight and sorts by it, smallest first. A favorite's
// weight of 1.1 shortens its key: for u = 0.5 it is about 0.630 instead of 0.693. A favorite thus
// comes before a given other song with a chance of 1.1 / 2.1, about 52 percent. Entries that do
// not resolve keep weight 1.0 and stay in the order.
SongRefList Queue::weightedOrder()
{
    std::vector<std::pair<double, SongRefPtr>> keyed;
    keyed.reserve(originalRefs_.size());
    std::uniform_int_distribution<std::uint64_t> draw(0, std::uint64_t{1} << 53);
    for (const auto& ref : originalRefs_) {
        const SongPtr song = options_.songs->song(ref);
        const double weight = song && song->isFavorite() ? 1.1 : 1.0;
        const std::uint64_t e = draw(randomSource());
        // Maps the draw to the range from 2^-52 to 1, both included. A draw of 0 gives 2^-52, not
        // 0, so the logarithm stays finite and the largest key is about 36.
        const double u = e == (std::uint64_t{1} << 53)
                             ? 1.0
                             : std::ldexp(1.0, -52) + (1.0 - std::ldexp(1.0, -52)) * std::ldexp(double(e), -53);
        keyed.emplace_back(u == 1.0 ? 0.0 : -std::log(u) / weight, ref);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    SongRefList order;
    order.reserve(keyed.size());
    for (auto& [key, ref] : keyed)
        order.push_back(std::move(ref));
    return order;
}

void Queue::setRepeatMode(RepeatMode mode)
{
    TOLVA_ASSERT_MAIN_THREAD();
    repeatMode_ = mode;
    announceModes();
    setNeedsSave();
}

// For changes the queue makes on its own account: a sticky repeat mode withstands them. With
// evenWhenSame the mode is announced and saved again even if it already holds.
void Queue::repeatChangedBySelf(RepeatMode mode, bool evenWhenSame)
{
    if (isStickyRepeat() || (!evenWhenSame && mode == repeatMode_))
        return;
    setRepeatMode(mode);
}

void Queue::announceModes()
{
    if (auto d = delegate())
        d->queueModesDidChange();
    events_.modesChanged();
}

// MARK: Changing

SongRefList Queue::newRefs(const SongList& songs)
{
    SongRefList refs;
    refs.reserve(songs.size());
    for (const auto& song : songs)
        refs.push_back(options_.songs->ref(song));
    return refs;
}

// The first match wins, so when a song is in the queue twice a search by identifier finds its
// earlier occurrence.
std::optional<std::int64_t> Queue::firstActiveIndex(const std::function<bool(const SongPtr&)>& matches) const
{
    for (std::size_t i = 0; i < active_.size(); ++i)
        if (matches(active_[i]))
            return static_cast<std::int64_t>(i);
    return std::nullopt;
}

// Entries that do not resolve are in activeRefs_ but not in active_, so the two lists can number
// differently. With A, B, C where B does not resolve, active_ is A, C and position 1 maps to entry
// 2. A position outside the map gives -1.
std::int64_t Queue::refIndexOfActive(std::int64_t activeIndex) const
{
    if (activeIndex < 0 || activeIndex >= count(activeRefIndex_))
        return -1;
    return activeRefIndex_[static_cast<std::size_t>(activeIndex)];
}

// Comes before any edit the user asks for. Dropping the pending state keeps a later library change
// from restoring the saved queue over the edit, and the flag makes savedStateArrived() leave the
// edited queue alone.
void Queue::userEdited()
{
    pendingRehydration_.reset();
    if (isLoading_)
        editedWhileLoading_ = true;
}

void Queue::setNewQueue(const SongList& songs, std::optional<std::int64_t> startingAt, bool shuffled,
                        bool preserveCurrentSong, std::function<void()> completion)
{
    TOLVA_ASSERT_MAIN_THREAD();
    userEdited();
    // An empty list clears the queue, with its notification, and returns without calling the
    // completion.
    if (songs.empty()) {
        clear(true);
        return;
    }
    isSettingNewQueue_ = true;
    // Taken before clear(), after which there is no current song left to ask for.
    const SongPtr preserved = preserveCurrentSong ? currentSong() : nullptr;
    clear(false);
    originalRefs_ = newRefs(songs);
    // Also fills activeRefs_ from originalRefs_, so it must come after the entries are set and
    // before a position is looked up.
    setShuffleEnabled(shuffled);
    std::int64_t position = 0;
    if (preserved) {
        blockSongChange_ = true;
        const QString id = preserved->identifier();
        position = firstActiveIndex([&](const SongPtr& s) { return s->identifier() == id; }).value_or(0);
    } else if (startingAt) {
        // startingAt counts in the list as given, and a value out of range means the first song.
        // Shuffling moves the song, so it is looked up again: for A, B, C starting at 1 and
        // shuffled to C, A, B, the position becomes 2.
        position = *startingAt >= 0 && *startingAt < count(songs) ? *startingAt : 0;
        if (shuffled) {
            const SongPtr wanted = songs[static_cast<std::size_t>(position)];
            position = firstActiveIndex([&](const SongPtr& s) { return s->isEqual(wanted.get()); }).value_or(0);
        }
    }
    setCurrentIndex(position);
    notifyQueueChanged(QueueChangeReason::newQueue);
    isSettingNewQueue_ = false;
    if (completion)
        completion();
}

void Queue::add(const SongList& songs, bool afterCurrent, bool suppressVisualNotification)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (songs.empty())
        return;
    userEdited();
    // With nothing current, the songs become a new unshuffled queue that starts at its first song.
    if (!currentIndex_) {
        isSettingNewQueue_ = true;
        clear(false);
        originalRefs_ = newRefs(songs);
        setShuffleEnabled(false);
        setCurrentIndex(0);
        notifyQueueChanged(QueueChangeReason::newQueue);
        isSettingNewQueue_ = false;
        return;
    }
    const std::int64_t c = *currentIndex_;
    // Under repeat one the queue would stay on the current song and not reach the added ones, so
    // it changes to repeat all unless repeat is sticky.
    if (repeatMode_ == RepeatMode::one)
        repeatChangedBySelf(RepeatMode::all, false);
    std::int64_t position = c + 1;
    // The added songs form one block behind the current song. At index 2, a first add of two songs
    // makes a block at 3 with count 2. A further song goes to 3 when asked for after the current
    // one, otherwise to 3 + 2 = 5, the end of the block.
    if (!instantPlaylist_) {
        instantPlaylist_ = InstantPlaylist{c + 1, count(songs)};
        // The first songs of a block go right after the current one whatever was asked, and the
        // delegate is told so.
        afterCurrent = true;
    } else {
        const std::int64_t before = instantPlaylist_->count;
        instantPlaylist_->count += count(songs);
        position = afterCurrent ? c + 1 : instantPlaylist_->initialIndex + before;
    }
    insertRefs(newRefs(songs), position);
    notifyQueueChanged(QueueChangeReason::inserted);
    if (auto d = delegate())
        d->queueDidAdd(songs, afterCurrent, suppressVisualNotification);
}

void Queue::insert(const SongList& songs, std::int64_t index)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // At the count the songs go after the last one; beyond it, or before the start, nowhere.
    if (index < 0 || index > count(activeRefs_) || songs.empty())
        return;
    userEdited();
    insertRefs(newRefs(songs), index);
    notifyQueueChanged(QueueChangeReason::inserted);
}

// In the user's order new entries go to the end, wherever they land in the playing order. Both
// lists receive the same entry objects, which lets later edits find an entry in either list by its
// pointer.
void Queue::insertRefs(const SongRefList& refs, std::int64_t index)
{
    originalRefs_.insert(originalRefs_.end(), refs.begin(), refs.end());
    if (index >= 0 && index < count(activeRefs_) && index < count(active_))
        activeRefs_.insert(activeRefs_.begin() + index, refs.begin(), refs.end());
    else
        activeRefs_.insert(activeRefs_.end(), refs.begin(), refs.end());
    activeRefsChanged();
}

// "to" names a gap in the order before the move, so moving down loses one place to the removal.
// Moving A from 0 to 3 in A, B, C, D takes it out, gives target 2 and yields B, C, A, D. The
// current song cannot be moved.
bool Queue::moveSong(std::int64_t from, std::int64_t to, std::optional<bool> intoInstantPlaylist)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (from < 0 || from >= count(active_) || (currentIndex_ && from == *currentIndex_))
        return false;
    // With intoInstantPlaylist given, a move onto the same place still goes on, since it can take
    // the song into or out of the block.
    if (from == to && !intoInstantPlaylist)
        return true;
    userEdited();
    const auto before = instantPlaylist_;
    // Positions of `active` name entries of the playing order through the map, so entries that do not
    // resolve never shift the move onto another song.
    const std::int64_t refFrom = refIndexOfActive(from);
    if (refFrom < 0)
        return false;
    const std::int64_t target = from < to ? to - 1 : to;
    SongRefPtr entry = activeRefs_[static_cast<std::size_t>(refFrom)];
    activeRefs_.erase(activeRefs_.begin() + refFrom);
    // Rebuilds the map without the moved entry; the target below is a position in that shorter
    // list.
    activeRefsChanged();
    const std::int64_t d = std::clamp<std::int64_t>(target, 0, count(active_));
    const std::int64_t refTo = d < count(activeRefIndex_) ? activeRefIndex_[static_cast<std::size_t>(d)] : count(activeRefs_);
    activeRefs_.insert(activeRefs_.begin() + refTo, std::move(entry));
    activeRefsChanged();
    if (!isShuffleEnabled_)
        originalRefs_ = activeRefs_;
    if (before) {
        // Follows the block through the removal and the insertion. With the block at 3 and count
        // 2, moving song 1 to gap 4 shifts the start to 2 and gives d = 3, which lies inside, so
        // the block becomes start 2, count 3. A block left without songs is dropped.
        const std::int64_t S = before->initialIndex, Z = before->count;
        std::int64_t s = from < S ? S - 1 : S;
        if (d < s)
            s += 1;
        const bool wasInside = S <= from && from < S + Z;
        const bool goesInside = intoInstantPlaylist ? *intoInstantPlaylist : (s <= d && d < s + Z);
        const std::int64_t z = wasInside && !goesInside ? Z - 1 : (goesInside && !wasInside ? Z + 1 : Z);
        instantPlaylist_ = z < 1 ? std::nullopt : std::optional<InstantPlaylist>(InstantPlaylist{s, z});
    }
    if (currentIndex_) {
        const std::int64_t c = *currentIndex_;
        // The current song shifts the same way: down one when the song came from before it, up one
        // when it lands at or before it. At index 2, moving song 5 to 0 makes it 3.
        std::int64_t moved = from < c ? c - 1 : c;
        if (d <= moved)
            moved += 1;
        if (moved != c) {
            blockSongChange_ = true;
            setCurrentIndex(moved);
        }
    }
    notifyQueueChanged(QueueChangeReason::edited);
    return true;
}

void Queue::removeSong(std::int64_t index)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (takeOut(index))
        notifyQueueChanged(QueueChangeReason::edited);
}

void Queue::removeSongs(std::vector<std::int64_t> indexes)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Largest first, so each position still names the song it named when asked.
    std::sort(indexes.begin(), indexes.end(), std::greater<>());
    // A position named twice would otherwise take out the following song as well.
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    bool removed = false;
    // takeOut() stands on the left so that it runs for each index; the other way round, the first
    // success would skip the rest.
    for (const std::int64_t index : indexes)
        removed = takeOut(index) || removed;
    if (removed)
        notifyQueueChanged(QueueChangeReason::edited);
}

// Removes one song without notifying, so that removeSongs() tells the listeners once for the whole
// batch. The current song and positions out of range are refused.
bool Queue::takeOut(std::int64_t index)
{
    if (index < 0 || index >= count(active_) || index >= count(activeRefs_) || (currentIndex_ && index == *currentIndex_))
        return false;
    const std::int64_t refIndex = refIndexOfActive(index);
    if (refIndex < 0)
        return false;
    userEdited();
    if (instantPlaylist_) {
        // A song before the block moves its start down; one inside it shortens the block.
        if (index < instantPlaylist_->initialIndex)
            instantPlaylist_->initialIndex -= 1;
        else if (index <= instantPlaylist_->lastIndex())
            instantPlaylist_->count -= 1;
        if (instantPlaylist_->count < 1)
            instantPlaylist_.reset();
    }
    const SongRefPtr entry = activeRefs_[static_cast<std::size_t>(refIndex)];
    activeRefs_.erase(activeRefs_.begin() + refIndex);
    activeRefsChanged();
    // Searched by entry object and not by song, so with duplicates the matching occurrence leaves
    // the user's order.
    if (auto it = std::find(originalRefs_.begin(), originalRefs_.end(), entry); it != originalRefs_.end())
        originalRefs_.erase(it);
    if (currentIndex_ && index < *currentIndex_) {
        blockSongChange_ = true;
        setCurrentIndex(*currentIndex_ - 1);
    }
    return true;
}

// With notify false this is a step within building a new queue: the caller has already noted the
// edit and sends its own notification. The lists must be empty before the index is assigned, or
// indexAssigned() would set it back to 0. Repeat one is turned off unless sticky; repeat all
// stays.
void Queue::clear(bool notify)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (notify)
        userEdited();
    originalRefs_.clear();
    activeRefs_.clear();
    activeRefsChanged();
    instantPlaylist_.reset();
    setCurrentIndex(std::nullopt);
    setShuffleEnabled(false);
    if (repeatMode_ == RepeatMode::one)
        repeatChangedBySelf(RepeatMode::off, false);
    if (notify)
        notifyQueueChanged(QueueChangeReason::cleared);
}

void Queue::clearUpcoming()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (!currentIndex_ || *currentIndex_ >= count(activeRefs_))
        return;
    userEdited();
    repeatChangedBySelf(RepeatMode::off, true);
    const std::int64_t refC = std::max<std::int64_t>(refIndexOfActive(*currentIndex_), 0);
    // Keeps everything up to and including the current entry: with refC = 1, the first two entries
    // stay.
    SongRefList prefix(activeRefs_.begin(), activeRefs_.begin() + refC + 1);
    // When shuffled, the user's order differs from the playing order, so the upcoming entries are
    // removed from it one by one and the rest keep their places.
    if (isShuffleEnabled_) {
        std::unordered_set<SongRef*> upcoming;
        for (auto it = activeRefs_.begin() + refC + 1; it != activeRefs_.end(); ++it)
            upcoming.insert(it->get());
        std::erase_if(originalRefs_, [&](const SongRefPtr& ref) { return upcoming.contains(ref.get()); });
    } else {
        originalRefs_ = prefix;
    }
    activeRefs_ = std::move(prefix);
    activeRefsChanged();
    notifyQueueChanged(QueueChangeReason::partiallyCleared);
}

// Acts on a later turn and checks the index against the list as it is then. An index outside it
// clears the queue, which skipToNext() uses to end playback after the last song.
void Queue::skipTo(std::int64_t index)
{
    TOLVA_ASSERT_MAIN_THREAD();
    VeskKitCore::onMainQueue([weak = weak_from_this(), index] {
        auto self = weak.lock();
        if (!self)
            return;
        if (index >= 0 && index < count(self->active_))
            self->setCurrentIndex(index);
        else
            self->clear(true);
    });
}

void Queue::skipToNext()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (!currentIndex_)
        return;
    const std::int64_t c = *currentIndex_;
    // Assigning the current index again replays the song, as the announcement is requested even
    // without a change.
    if (repeatMode_ == RepeatMode::one)
        return skipTo(c);
    const std::int64_t k = c + 1;
    if (k != count(active_))
        return skipTo(k);
    skipTo(repeatMode_ == RepeatMode::all ? 0 : invalidIndex);
}

void Queue::skipToPrevious()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (!currentIndex_)
        return;
    const std::int64_t c = *currentIndex_;
    if (repeatMode_ == RepeatMode::one)
        return skipTo(c);
    // At the first song this wraps to the last under repeat all and otherwise does nothing, unlike
    // skipping past the end.
    if (c == 0) {
        if (repeatMode_ == RepeatMode::all && !active_.empty())
            skipTo(count(active_) - 1);
        return;
    }
    skipTo(c - 1);
}

// The song is looked up on the later turn, so edits made until then are taken into account. A song
// that is not in the queue leaves everything as it is.
void Queue::skipToSong(const SongPtr& song)
{
    TOLVA_ASSERT_MAIN_THREAD();
    VeskKitCore::onMainQueue([weak = weak_from_this(), song] {
        auto self = weak.lock();
        if (!self || !song)
            return;
        if (auto i = self->firstActiveIndex([&](const SongPtr& s) { return s->isEqual(song.get()); }))
            self->skipTo(*i);
    });
}

// MARK: Playing order, history and notifications

void Queue::activeRefsChanged()
{
    setNeedsSave();
    SongList songs;
    std::vector<std::int64_t> positions;
    songs.reserve(activeRefs_.size());
    positions.reserve(activeRefs_.size());
    for (std::size_t i = 0; i < activeRefs_.size(); ++i)
        if (auto song = options_.songs->song(activeRefs_[i])) {
            songs.push_back(std::move(song));
            positions.push_back(static_cast<std::int64_t>(i));
        }
    active_ = std::move(songs);
    activeRefIndex_ = std::move(positions);
}

void Queue::addToHistory(const SongPtr& song)
{
    // Drops the oldest entries until there is room for one more; a loop, since a restored history
    // may hold more than the limit.
    while (historyRefs_.size() >= historyLimit)
        historyRefs_.erase(historyRefs_.begin());
    historyRefs_.push_back(options_.songs->ref(song));
    publishHistory();
}

void Queue::notifyQueueChanged(QueueChangeReason reason)
{
    if (auto d = delegate())
        d->queueDidChange(reason);
    events_.contentsChanged(reason);
}

void Queue::requestCurrentSongChangeNotification()
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Requests made until the announcement has gone out fall together into one. Replacing a queue
    // assigns the index twice, in clear() and at the end, yet is announced once.
    if (std::exchange(didRequestSongChange_, true))
        return;
    itemChangeCall_.request();
}

// The announcement keeps the two turns it has always taken: the player takes a restored position up
// on the queue's first changes after launch, and an announcement ahead of them starts the song over.
void Queue::announceCurrentSongOnNextTurn()
{
    VeskKitCore::onMainQueue([weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->postCurrentSongChanged();
    });
}

void Queue::postCurrentSongChanged()
{
    // The flag swallows a single announcement and is then spent, so each edit that merely shifts
    // the current song has to set it again.
    if (blockSongChange_)
        blockSongChange_ = false;
    else
        events_.currentItemChanged();
    didRequestSongChange_ = false;
}

// MARK: Persistence

void Queue::setNeedsSave()
{
    saveCall_.requestAfter(std::chrono::seconds(2));
}

PersistedQueueState Queue::persistedState() const
{
    TOLVA_ASSERT_MAIN_THREAD();
    auto ids = [](const SongRefList& refs) {
        QStringList list;
        for (const QString& id : SongRef::identifiers(refs))
            list.append(id);
        return list;
    };
    PersistedQueueState state;
    state.originalIDs = ids(originalRefs_);
    state.activeIDs = ids(activeRefs_);
    state.historyIDs = ids(historyRefs_);
    state.currentIndex = currentIndex_;
    state.isShuffleEnabled = isShuffleEnabled_;
    state.repeatMode = rawValue(repeatMode_);
    return state;
}

void Queue::save()
{
    TOLVA_ASSERT_MAIN_THREAD();
    // While a rehydration is pending the queue holds only part of the saved songs, and writing it
    // would lose the others from the file.
    if (!savesState_ || pendingRehydration_ || !file_)
        return;
    // The queue is empty until the saved state arrives: only a queue the user set may replace the file.
    if (isLoading_ && !editedWhileLoading_)
        return;
    file_->write(persistedState(), [weak = weak_from_this()](const std::optional<QString>& failure) {
        if (auto self = weak.lock())
            self->saveEnded(failure);
    });
}

void Queue::saveEnded(const std::optional<QString>& failure)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (!failure) {
        failedSaves_ = 0;
        return;
    }
    // The previous file stays. A first failure is tried again after the usual wait (a disk that was
    // briefly full or away); a second in a row is told once, until a save succeeds again.
    if (++failedSaves_ == 1)
        setNeedsSave();
    else if (failedSaves_ == 2)
        Notices::post(Notice::Kind::writeFailed, "Notices.QueueSaveFailed", options_.filePath + QStringLiteral(": ") + *failure);
}

// Waits for the file store on the main thread. The conditions in save() still hold, so there may
// be nothing new to write.
void Queue::saveNow()
{
    TOLVA_ASSERT_MAIN_THREAD();
    save();
    waitForFile();
}

void Queue::waitForFile()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (file_)
        file_->waitUntilDone();
}

void Queue::load()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (!file_ || isLoading_)
        return;
    isLoading_ = true;
    editedWhileLoading_ = false;
    file_->read([weak = weak_from_this()](const QueueFileStore::ReadOutcome& outcome) {
        // Posted even if the queue has gone by now; only the state needs a living queue.
        if (outcome.unreadable)
            Notices::post(Notice::Kind::readFailed, "Notices.QueueUnreadable", *outcome.unreadable);
        if (auto self = weak.lock())
            self->savedStateArrived(outcome.state);
    });
}

void Queue::savedStateArrived(const std::optional<PersistedQueueState>& state)
{
    TOLVA_ASSERT_MAIN_THREAD();
    isLoading_ = false;
    // A queue the user set meanwhile stays, and its save has replaced the file or is coming.
    if (std::exchange(editedWhileLoading_, false) || !state)
        return;
    restore(*state);
    // Some saved songs were not found. With 10 and 10 saved and 8 and 8 restored, 16 is less than
    // 20, so the state is kept and the next library change tries again.
    if (count(originalRefs_) + count(activeRefs_) < count(state->originalIDs) + count(state->activeIDs))
        pendingRehydration_ = state;
    // Those who read the queue before it arrived read it again.
    notifyQueueChanged(QueueChangeReason::newQueue);
}

// Rebuilds the queue from saved identifiers, leaving out songs the library does not find. The
// modes are set directly and not through their setters, so the saved playing order is not shuffled
// anew.
void Queue::restore(const PersistedQueueState& state)
{
    TOLVA_ASSERT_MAIN_THREAD();
    isHydrating_ = true;
    // Each identifier is asked for once, in a single lookup, however often it occurs in the three
    // lists.
    std::vector<QString> ids;
    QSet<QString> seen;
    for (const QStringList* list : {&state.originalIDs, &state.activeIDs, &state.historyIDs})
        for (const QString& id : *list)
            if (!seen.contains(id)) {
                seen.insert(id);
                ids.push_back(id);
            }
    QHash<QString, SongPtr> songs;
    for (const SongPtr& song : options_.songs->songsForIds(ids))
        if (!songs.contains(song->identifier()))
            songs.insert(song->identifier(), song);

    // The playing order reuses the user's order's entry objects, one per occurrence, so later edits
    // find an entry in both lists.
    QHash<QString, std::vector<SongRefPtr>> unused;
    SongRefList original;
    for (const QString& id : state.originalIDs)
        if (auto it = songs.find(id); it != songs.end()) {
            original.push_back(options_.songs->ref(it.value()));
            unused[id].push_back(original.back());
        }
    // Reversed so that taking from the back hands the entries out in their first order: for a song
    // held twice as x1 and x2, its first place in the playing order gets x1.
    for (auto& refs : unused)
        std::reverse(refs.begin(), refs.end());
    SongRefList activeList;
    std::optional<std::int64_t> restoredIndex;
    for (std::int64_t i = 0; i < count(state.activeIDs); ++i) {
        const QString& id = state.activeIDs[static_cast<int>(i)];
        auto it = songs.find(id);
        if (it == songs.end())
            continue;
        auto& spare = unused[id];
        if (!spare.empty()) {
            activeList.push_back(spare.back());
            spare.pop_back();
        } else {
            // The playing order names this song more often than the user's order does, so the
            // extra occurrence gets an entry of its own.
            activeList.push_back(options_.songs->ref(it.value()));
        }
        // The stored index names a position of the full order: follow its entry, not its number.
        if (state.currentIndex && *state.currentIndex == i)
            restoredIndex = count(activeList) - 1;
    }
    SongRefList historyList;
    for (const QString& id : state.historyIDs)
        if (auto it = songs.find(id); it != songs.end())
            historyList.push_back(options_.songs->ref(it.value()));

    originalRefs_ = std::move(original);
    activeRefs_ = std::move(activeList);
    activeRefsChanged();
    historyRefs_ = std::move(historyList);
    publishHistory();
    isShuffleEnabled_ = state.isShuffleEnabled;
    repeatMode_ = repeatModeFromRaw(state.repeatMode);
    announceModes();
    setNeedsSave();
    const auto previous = currentIndex_;
    currentIndex_ = restoredIndex;
    // If the index has the same number as before, -1 is passed as the previous value. Otherwise
    // indexAssigned() would see no change and keep the old cached song, although another song may
    // now stand at that position.
    indexAssigned(previous == restoredIndex && restoredIndex ? std::optional<std::int64_t>{-1} : previous);
    isHydrating_ = false;
}

void Queue::libraryChanged(const LibraryChangePayload& payload)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (pendingRehydration_) {
        const PersistedQueueState state = *pendingRehydration_;
        // Taken away before restoring, so this retry happens once and saving is possible again
        // afterwards.
        pendingRehydration_.reset();
        restore(state);
        if (auto d = delegate())
            d->queueDidChange(QueueChangeReason::newQueue);
        return;
    }
    if (payload.changeKind() == LibraryChangePayload::ChangeKind::songsAdded
        || payload.changeKind() == LibraryChangePayload::ChangeKind::metadataUpdated)
        return;
    // The check is for the current song alone: if the library no longer finds it, the whole queue
    // is cleared.
    if (auto song = currentSong(); song && !options_.songs->songForId(song->identifier()))
        clear(true);
}

// Resolves the entries in the background on a copy of the lists, so the queue's own state is not
// touched off the main thread. Only the candidates found there come back.
void Queue::cleanUpInvalidRefs()
{
    TOLVA_ASSERT_MAIN_THREAD();
    SongRefList all = originalRefs_;
    all.insert(all.end(), activeRefs_.begin(), activeRefs_.end());
    all.insert(all.end(), historyRefs_.begin(), historyRefs_.end());
    SongRefManager::backgroundOperationQueue().async([weak = weak_from_this(), source = options_.songs,
                                                      all = std::move(all)] {
        SongRefList invalid;
        for (const auto& ref : all)
            if (!source->song(ref))
                invalid.push_back(ref);
        if (invalid.empty())
            return;
        VeskKitCore::onMainQueue([weak, invalid = std::move(invalid)] {
            if (auto self = weak.lock())
                self->removeInvalidRefs(invalid);
        });
    });
}

void Queue::removeInvalidRefs(const SongRefList& candidates)
{
    TOLVA_ASSERT_MAIN_THREAD();
    std::unordered_set<SongRef*> gone;
    // Asked again on the main thread, since an entry may have become resolvable since the
    // background check.
    for (const auto& ref : candidates)
        if (!options_.songs->song(ref))
            gone.insert(ref.get());
    if (gone.empty())
        return;
    auto holds = [&](const SongRefList& list) {
        return std::any_of(list.begin(), list.end(), [&](const SongRefPtr& r) { return gone.contains(r.get()); });
    };
    if (!holds(originalRefs_) && !holds(activeRefs_) && !holds(historyRefs_))
        return;
    // Remembered as an object before anything is erased, because the removals can shift its
    // position: with A gone from A, B, C, the current C moves from 2 to 1.
    SongRefPtr currentEntry;
    if (currentIndex_) {
        const std::int64_t refIndex = refIndexOfActive(*currentIndex_);
        if (refIndex >= 0)
            currentEntry = activeRefs_[static_cast<std::size_t>(refIndex)];
    }
    auto isGone = [&](const SongRefPtr& r) { return gone.contains(r.get()); };
    std::erase_if(originalRefs_, isGone);
    std::erase_if(activeRefs_, isGone);
    activeRefsChanged();
    std::erase_if(historyRefs_, isGone);
    publishHistory();
    if (currentEntry && !gone.contains(currentEntry.get())) {
        for (std::size_t i = 0; i < activeRefIndex_.size(); ++i)
            if (activeRefs_[static_cast<std::size_t>(activeRefIndex_[i])] == currentEntry) {
                blockSongChange_ = true;
                setCurrentIndex(static_cast<std::int64_t>(i));
                break;
            }
        notifyQueueChanged(QueueChangeReason::edited);
        return;
    }
    // The current entry is gone, or there was none. Without the cache currentSong() reads the
    // list, so the song that moved up to this index becomes current and is announced.
    cachedCurrentSong_.reset();
    VeskKitCore::onMainQueue([weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->requestCurrentSongChangeNotification();
            self->notifyQueueChanged(QueueChangeReason::edited);
        }
    });
}

// Acts only when the setting has been turned off. Repeat one then becomes repeat all even if
// repeat is sticky, as the mode is assigned without repeatChangedBySelf().
void Queue::allowsRepeatOneChanged()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (Defaults::boolFor(DefaultsKey::allowsRepeatOne()))
        return;
    if (repeatMode_ == RepeatMode::one) {
        repeatMode_ = RepeatMode::all;
        announceModes();
        setNeedsSave();
    }
}

} // namespace Tolva
