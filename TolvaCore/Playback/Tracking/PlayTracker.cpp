/*
 * Adds up how long the current song is really heard and reports it through the tracker's events.
 * The player's signals are passed on to the main queue, where a new current item closes one
 * session and opens the next, and a state change starts or stops the periodic time observer. Its
 * ticks feed updateListenTime(), which alone adds to the listened time and reports the threshold.
 */
#include "TolvaCore/Playback/Tracking/PlayTracker.h"

#include "TolvaCore/Playback/Player/HybridPlayer.h"
#include "TolvaCore/Playback/Queue/QueueEvents.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Clock.h"
#include "VeskKitCore/Dispatch/Dispatch.h"

#include <algorithm>

namespace Tolva {

std::shared_ptr<PlayTracker> PlayTracker::create(std::weak_ptr<HybridPlayer> player)
{
    auto tracker = std::make_shared<PlayTracker>(Passkey{}, player);
    tracker->observe();
    if (const auto living = player.lock())
        living->followTracker(tracker->events());
    return tracker;
}

PlayTracker::~PlayTracker() { stopObserving(); }

std::optional<double> PlayTracker::threshold(double duration)
{
    // Written as a negation so that NaN is turned away along with zero and negative durations.
    if (!(duration > 0))
        return std::nullopt;
    // A 40 s song needs 20 s, a 200 s song 30 s.
    return std::min(duration / 2.0, 30.0);
}

bool PlayTracker::hasReachedThreshold() const
{
    if (!currentSong_)
        return false;
    const auto limit = threshold(currentSong_->playbackDuration());
    return limit && accumulated_ >= *limit;
}

void PlayTracker::observe()
{
    std::weak_ptr<PlayTracker> weak = weak_from_this();
    auto player = player_.lock();
    if (!player)
        return;
    // Each handler runs later on the main queue, in the order the changes came.
    QObject::connect(&player->queue().events(), &QueueEvents::currentItemChanged, &receiver_, [weak] {
        // The queued call holds the tracker strongly, so it stays alive until the handler has run.
        if (auto self = weak.lock())
            VeskKitCore::onMainQueue([self] { self->endSessionAndStartNew(); });
    });
    QObject::connect(&player->events(), &PlayerEvents::stateChanged, &receiver_, [weak] {
        if (auto self = weak.lock())
            VeskKitCore::onMainQueue([self] { self->playerStateChanged(); });
    });
    QObject::connect(&player->events(), &PlayerEvents::itemPlayedToEnd, &receiver_, [weak](const SongPtr& song) {
        if (auto self = weak.lock())
            VeskKitCore::onMainQueue([self, song] { self->itemDidPlayToEnd(song); });
    });
}

bool PlayTracker::isPlaying() const
{
    auto player = player_.lock();
    return player && player->state() == PlaybackState::playing;
}

void PlayTracker::playerStateChanged()
{
    isPlaying() ? startObserving() : stopObserving();
}

void PlayTracker::startObserving()
{
    // Both a state change and a new session may call this while ticks already run; a second
    // observer would count the time twice.
    if (observerToken_)
        return;
    auto player = player_.lock();
    if (!player)
        return;
    std::weak_ptr<PlayTracker> weak = weak_from_this();
    observerToken_ = player->addPeriodicTimeObserver(1.0, [weak](double t) {
        if (auto self = weak.lock())
            self->updateListenTime(t);
    });
}

void PlayTracker::stopObserving()
{
    if (observerToken_)
        if (auto player = player_.lock())
            player->removeTimeObserver(*observerToken_);
    observerToken_.reset();
}

void PlayTracker::updateListenTime(double t)
{
    if (!currentSong_)
        return;
    if (!isPlaying()) {
        // The position is still followed while not playing, so a seek during a pause is not
        // counted as listening afterwards.
        lastKnownTime_ = t;
        return;
    }
    const double d = t - lastKnownTime_;
    // From 10 to 11.5 s adds 1.5; from 11.5 to 60 s is taken for a seek and adds 1; from 60 back
    // to 20 s adds 0.
    accumulated_ += d < 0 ? 0.0 : (d > 2.0 ? 1.0 : d);
    lastKnownTime_ = t;
    if (thresholdPosted_)
        return;
    const auto limit = threshold(currentSong_->playbackDuration());
    if (limit && accumulated_ >= *limit) {
        thresholdPosted_ = true;
        emit events_.thresholdReached(currentSong_, accumulated_);
    }
}

void PlayTracker::endSessionAndStartNew()
{
    // The ending session must be reported before the fields below are reset, as they hold its time
    // and completion.
    if (currentSong_)
        emit events_.sessionEnded(currentSong_, accumulated_, completed_);
    auto player = player_.lock();
    currentSong_ = player ? player->currentSong() : nullptr;
    sessionStart_ = currentSong_ ? std::optional<QDateTime>(VeskKitCore::Clock::current().now()) : std::nullopt;
    accumulated_ = 0;
    thresholdPosted_ = false;
    completed_ = false;
    lastKnownTime_ = 0;
    if (isPlaying())
        startObserving();
}

void PlayTracker::itemDidPlayToEnd(const SongPtr& song)
{
    // An end reported for a different song does not mark this session. The mark must be set before
    // endSessionAndStartNew() runs, which sends it and clears it.
    if (!song || !currentSong_ || !song->isEqual(currentSong_.get()))
        return;
    completed_ = true;
}

} // namespace Tolva
