/*
 * Copies flags and play history from restored songs to the local songs that match them, rescanning
 * whenever the library changes, and rebuilds the playlists at the end. `make` indexes the restored
 * songs, and `start` opens the first pass and the inactivity timer. Passes run in slices through
 * `continuePass` and remove each restored song from `pending_` once it is matched. `complete` is
 * reached from an emptied index or from the timer, and its last step runs on a later turn of the
 * main queue.
 */
#include "TolvaCore/Sync/RestoreStateApplier.h"

#include "TolvaCore/Library/Changes/LibraryEvents.h"
#include "TolvaCore/Sync/LocalSongIndex.h"
#include "TolvaCore/Sync/SongStateMerge.h"

#include "TolvaModel/Entities/Song.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Logging/LogCategories.h"

namespace Tolva::Sync {

std::shared_ptr<RestoreStateApplier> RestoreStateApplier::make(const SongList& restored, PlaylistList playlists,
                                                               RestoreOptions options, std::shared_ptr<RestoreTarget> target)
{
    std::shared_ptr<RestoreStateApplier> applier(
        new RestoreStateApplier(options.includePlaylists ? std::move(playlists) : PlaylistList(), options, std::move(target)));
    for (const SongPtr& song : restored) {
        SongFuzzyIdentity identity = LocalSongIndex::identityOf(*song);
        // A song that can match nothing stays out of the count; counted, it would keep
        // `pendingCount_` above zero and make the restore wait for the timer.
        if (!identity.isMatchable())
            continue;
        applier->pending_[identity.bucketKey()].emplace_back(std::move(identity), song);
        ++applier->pendingCount_;
    }
    return applier;
}

RestoreStateApplier::RestoreStateApplier(PlaylistList playlists, RestoreOptions options, std::shared_ptr<RestoreTarget> target)
    : options_(std::move(options)), playlists_(std::move(playlists)), target_(std::move(target))
{
}

void RestoreStateApplier::start()
{
    TOLVA_ASSERT_MAIN_THREAD();
    // The callbacks hold only weak pointers, so this reference keeps the applier alive between
    // turns until `complete` drops it.
    self_ = shared_from_this();
    if (LibraryEvents* events = target_->libraryEvents())
        QObject::connect(events, &LibraryEvents::changed, libraryUpdates_.get(), [weak = weak_from_this()] {
            if (const auto applier = weak.lock())
                applier->beginPass();
        });
    restartInactivityTimer();
    // With nothing pending, this first pass goes straight to `complete`, so the playlists can be
    // written before `start` returns.
    beginPass();
}

void RestoreStateApplier::beginPass()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (complete_)
        return;
    // A pass spans several turns, so a change can arrive in the middle of one. However many
    // arrive, they are folded into one further pass.
    if (passRunning_) {
        passAgain_ = true;
        return;
    }
    passRunning_ = true;
    matchedInPass_ = false;
    // The pass walks its own copy of the list, so `passAt_` stays valid from turn to turn while
    // the library changes.
    passSongs_ = target_->visibleSongs();
    passAt_ = 0;
    continuePass();
}

void RestoreStateApplier::continuePass()
{
    // With 2,500 songs the slices end at 1,000, 2,000 and 2,500, each on its own turn; the loop
    // stops sooner once nothing is pending.
    const std::size_t end = std::min(passAt_ + sliceSize, passSongs_.size());
    for (; passAt_ < end && pendingCount_ > 0; ++passAt_) {
        const SongPtr& local = passSongs_[passAt_];
        const SongFuzzyIdentity identity = LocalSongIndex::identityOf(*local);
        if (!identity.isMatchable())
            continue;
        const auto bucket = pending_.find(identity.bucketKey());
        if (bucket == pending_.end())
            continue;
        // Every restored song this local song stands for receives it.
        for (auto candidate = bucket->begin(); candidate != bucket->end();) {
            // The bucket key only narrows the search; `matches` decides. If two restored songs
            // match one local song, both are applied in restore order and the later one's values
            // remain.
            if (!candidate->first.matches(identity)) {
                ++candidate;
                continue;
            }
            apply(*candidate->second, local);
            candidate = bucket->erase(candidate);
            --pendingCount_;
            matchedInPass_ = true;
        }
        if (bucket->empty())
            pending_.erase(bucket);
    }
    if (passAt_ < passSongs_.size() && pendingCount_ > 0) {
        VeskKitCore::onMainQueue([weak = weak_from_this()] {
            if (const auto applier = weak.lock())
                applier->continuePass();
        });
        return;
    }
    passRunning_ = false;
    passSongs_.clear();
    // Only a pass that matched something extends the wait, so library changes that bring no
    // restored song do not postpone the end.
    if (matchedInPass_)
        restartInactivityTimer();
    if (pendingCount_ == 0) {
        complete();
        return;
    }
    // The flag is cleared before the new pass begins, so a change during that pass can set it
    // again.
    if (std::exchange(passAgain_, false))
        beginPass();
}

void RestoreStateApplier::apply(const Song& restored, const SongPtr& local)
{
    // Values are replaced, not merged: a restored song that is not a favourite clears the mark on
    // the local one.
    if (options_.includeFavorites) {
        local->setFavorite(restored.isFavorite());
        local->setHidden(restored.isHidden());
        local->setSkipWhenShuffling(restored.skipWhenShuffling());
    }
    if (options_.includePlayHistory) {
        local->setPlayCount(restored.playCount());
        local->setSkipCount(restored.skipCount());
        local->setDateLastPlayed(restored.dateLastPlayed());
        local->setDateAdded(restored.dateAdded());
        target_->storePlayHistory(local);
    }
}

void RestoreStateApplier::restartInactivityTimer()
{
    // A delay already queued is not cancelled; it finds a newer generation when it fires and does
    // nothing.
    const std::uint64_t generation = ++timerGeneration_;
    VeskKitCore::delay(inactivitySeconds, [weak = weak_from_this(), generation] {
        const auto applier = weak.lock();
        if (!applier || applier->timerGeneration_ != generation || applier->complete_)
            return;
        qCWarning(Log::sync) << "Restore:" << applier->pendingCount_ << "song(s) not imported within" << inactivitySeconds
                             << "s; recreating playlists best-effort and finishing";
        applier->complete();
    });
}

void RestoreStateApplier::complete()
{
    if (complete_)
        return;
    // Set before the playlists are written, so a library change reported meanwhile starts no
    // further pass.
    complete_ = true;
    if (!playlists_.empty()) {
        const LocalSongIndex index(target_->visibleSongs());
        // One at a time, so a second playlist of a name extends what the first created.
        for (const PlaylistPtr& playlist : playlists_) {
            const SongStateMerge::PlaylistPlan plan = SongStateMerge::planPlaylists({playlist}, index, target_->userPlaylists(), {});
            for (const auto& created : plan.created)
                if (!created.songs.empty())
                    target_->createPlaylist(created.name, created.songs);
            for (const auto& appended : plan.appended)
                target_->appendToPlaylist(appended.name, appended.songs);
        }
    }
    // Teardown waits for another turn because `complete` can run inside a pass started by the
    // library's signal, where dropping the connection's context and the self-reference would
    // destroy objects still in use.
    VeskKitCore::onMainQueue([weak = weak_from_this()] {
        if (const auto applier = weak.lock()) {
            applier->libraryUpdates_.reset();
            ++applier->timerGeneration_;
            applier->finished_ = true;
            applier->self_.reset();
        }
    });
}

} // namespace Tolva::Sync
