/*
 * Follows the transfer of a download button's song or collection and turns it into a download
 * state, a fraction and a symbol name. A new entity, source or waiting flag, or a tap, runs
 * restartProgressTracking, which picks the matching progress objects and posts a first
 * refreshProgress. Each refresh reads the fractions, sets the overall progress and chooses the
 * pace of the next poll. updateProgressDisplay turns a full fraction into the done state, and
 * changed tells the owner. Posted calls and timers hold the button weakly, so it may go away while
 * they are pending.
 */
#include "TolvaUI/Cells/CellActionButton.h"

#include "TolvaModel/Entities/Song.h"
#include "TolvaModel/Entities/SongCollection.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/MainScheduler.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QUrl>

#include <chrono>
#include <cmath>

namespace Tolva {

namespace {
constexpr double slowInterval = 2.0 / 3.0;
constexpr double fastInterval = 1.0 / 15.0;

// Null both for no entity and for an entity that is not a collection, so callers also use it as a
// type test.
const SongCollection* asCollection(const MediaEntityPtr& entity)
{
    return dynamic_cast<const SongCollection*>(entity.get());
}
} // namespace

std::shared_ptr<CellActionButton> CellActionButton::make()
{
    // The private constructor rules out make_shared. A shared_ptr must own the button, since
    // weak_from_this backs the posted refreshes and the timer.
    return std::shared_ptr<CellActionButton>(new CellActionButton());
}

CellActionButton::CellActionButton() = default;

CellActionButton::~CellActionButton()
{
    stopTimer();
}

void CellActionButton::changed()
{
    if (onChange_)
        onChange_();
}

void CellActionButton::setKind(Kind kind)
{
    kind_ = kind;
    changed();
}

void CellActionButton::setEntity(const MediaEntityPtr& entity)
{
    // Entities are compared with isEqual, so another object for the same entity replaces the
    // pointer and leaves the running tracking alone.
    const bool same = (!entity && !entity_) || (entity && entity_ && entity->isEqual(entity_.get()));
    entity_ = entity;
    if (!same)
        restartProgressTracking();
}

void CellActionButton::setProgressSource(std::shared_ptr<const ProgressSource> source)
{
    progressSource_ = std::move(source);
    // Replacing the context drops the former source's device callback before the new source is
    // followed, and also when the new source is null.
    peerLostContext_ = std::make_unique<QObject>();
    if (progressSource_)
        progressSource_->followDeviceLost(*peerLostContext_, [weak = weak_from_this()] {
            // On the turn after, as the rows around it learn it.
            VeskKitCore::onMainQueue([weak] {
                if (const auto strong = weak.lock())
                    strong->peerLost();
            });
        });
    restartProgressTracking();
}

void CellActionButton::setWaiting(bool waiting)
{
    if (waiting == isWaiting_)
        return;
    isWaiting_ = waiting;
    restartProgressTracking();
}

std::optional<double> CellActionButton::pollInterval() const
{
    if (!timerRunning_)
        return std::nullopt;
    return isTimerSlow_ ? slowInterval : fastInterval;
}

QString CellActionButton::imageName() const
{
    switch (kind_) {
    case Kind::play: return QStringLiteral("play.fill");
    case Kind::add: return QStringLiteral("button-add-12");
    case Kind::download:
        if (downloadState_ == DownloadState::done)
            return QStringLiteral("checkmark");
        if (downloadState_ == DownloadState::downloading)
            return {};
        return QStringLiteral("arrow.down");
    }
    return {};
}

QString CellActionButton::accessibilityLabel() const
{
    switch (kind_) {
    case Kind::play: return VeskKitCore::localizedString(QStringLiteral("Play"), QStringLiteral("PlayerView"));
    case Kind::add: return VeskKitCore::localizedString(QStringLiteral("Accessibility.Add"), QStringLiteral("Library"));
    case Kind::download:
        return VeskKitCore::localizedString(downloadState_ == DownloadState::done ? QStringLiteral("Accessibility.Downloaded")
                                                                                  : QStringLiteral("Accessibility.Download"),
                                            QStringLiteral("Library"));
    }
    return {};
}

void CellActionButton::didTap()
{
    // The owner's action has run by now, so a transfer it added to the source can be found.
    if (kind_ == Kind::download)
        restartProgressTracking();
}

std::optional<QString> CellActionButton::progressKey(const Song& song,
                                                     const std::map<QString, TransferProgressPtr>& progress)
{
    if (progress.empty())
        return std::nullopt;
    // For a file at /Music/A/one.m4a the key one.m4a is taken at once by name. Failing that,
    // A/one.m4a matches because a slash stands before it in the path, while ne.m4a does not.
    const QUrl url = song.assetUrl();
    const QString name = url.fileName();
    if (!name.isEmpty() && progress.count(name))
        return name;
    const QString path = url.isLocalFile() ? url.toLocalFile() : QUrl::fromPercentEncoding(url.toString().toUtf8());
    if (path.isEmpty())
        return std::nullopt;
    std::optional<QString> best;
    for (const auto& [key, value] : progress) {
        if (key.isEmpty())
            continue;
        // Equality is tested first: a key as long as the path has no character before it, and the
        // index would be -1. A key that starts with a slash brings its own boundary.
        const bool matches = path == key
            || (path.endsWith(key) && (key.startsWith(QLatin1Char('/')) || path.at(path.size() - key.size() - 1) == QLatin1Char('/')));
        // Longest key wins; among equals the first in key order stays.
        if (matches && (!best || key.size() > best->size()))
            best = key;
    }
    return best;
}

std::optional<QString> CellActionButton::keyFor(const SongPtr& song, const std::map<QString, TransferProgressPtr>& map) const
{
    if (kind_ != Kind::download || !progressSource_ || !song)
        return std::nullopt;
    return progressKey(*song, map);
}

SongList CellActionButton::collectionSongs() const
{
    if (auto collection = asCollection(entity_))
        return collection->songs();
    return {};
}

void CellActionButton::setDownloadState(std::optional<DownloadState> state)
{
    if (state == downloadState_)
        return;
    downloadState_ = state;
    changed();
}

void CellActionButton::setOverallProgress(std::optional<double> progress)
{
    // The values are compared only when both are present. An unchanged number causes no display
    // update, so polls of a stalled transfer don't call the owner.
    const bool differs = progress.has_value() != overallProgress_.has_value()
        || (progress && (*progress != *overallProgress_ || std::isnan(*progress)));
    overallProgress_ = progress;
    if (differs)
        updateProgressDisplay();
}

void CellActionButton::restartProgressTracking()
{
    songProgress_.reset();
    collectionProgress_.reset();
    if (overallProgress_) {
        overallProgress_.reset();
        updateProgressDisplay();
    }
    stopTimer();
    // Done outlasts a restart, even with another entity set; clearProgress and resetForReuse take
    // it away.
    if (downloadState_ == DownloadState::done)
        return;
    if (kind_ == Kind::download && entity_ && progressSource_) {
        const auto map = progressSource_->fileProgress();
        bool scheduleTick = true;
        if (auto song = std::dynamic_pointer_cast<Song>(entity_)) {
            if (auto key = keyFor(song, map))
                songProgress_ = map.at(*key);
        } else if (asCollection(entity_)) {
            // Only songs with a key at this moment are tracked, so the fraction is a mean over
            // those and not over the whole collection.
            std::vector<TransferProgressPtr> tracked;
            bool anyFound = false;
            for (const auto& song : collectionSongs()) {
                if (auto key = keyFor(song, map)) {
                    anyFound = true;
                    tracked.push_back(map.at(*key));
                }
            }
            if (anyFound)
                collectionProgress_ = std::move(tracked);
            else
                scheduleTick = false;
        }
        // A song without a key is still polled, so a transfer that appears later is found. A
        // collection with none of its songs listed gets no poll until the next restart.
        if (scheduleTick) {
            std::weak_ptr<CellActionButton> weak = weak_from_this();
            // The refresh must come after updateDownloadStateFromTracking below: run here
            // directly, a done state it found would be turned back into downloading.
            VeskKitCore::onMainQueue([weak] {
                if (auto strong = weak.lock())
                    strong->refreshProgress(false);
            });
        }
        updateProgressDisplay();
    }
    updateDownloadStateFromTracking();
}

void CellActionButton::updateDownloadStateFromTracking()
{
    // Waiting alone is enough to show as downloading, before there is a progress object and
    // whatever the kind.
    const bool tracking = songProgress_ || collectionProgress_ || isWaiting_;
    setDownloadState(tracking ? std::optional(DownloadState::downloading) : std::nullopt);
}

void CellActionButton::refreshProgress(bool fromTimer)
{
    std::optional<double> fraction;
    // Stays true while nothing is tracked or a tracked object is a stub. A provisional fraction is
    // still passed on, but polling stays slow and goes on.
    bool provisional = true;
    const auto map = progressSource_ ? progressSource_->fileProgress() : std::map<QString, TransferProgressPtr>{};
    if (songProgress_) {
        // The tracked song has no key any more, so the state falls back to none instead of
        // freezing at the last fraction.
        if (auto song = std::dynamic_pointer_cast<Song>(entity_); song && !keyFor(song, map)) {
            clearProgress();
            return;
        }
        fraction = songProgress_->fractionCompleted();
        provisional = songProgress_->isStub();
    } else if (collectionProgress_) {
        if (asCollection(entity_)) {
            bool anyKey = false;
            // One song still listed keeps the tracking alive; objects of songs no longer listed
            // stay in the mean.
            for (const auto& song : collectionSongs())
                anyKey = anyKey || keyFor(song, map).has_value();
            if (!anyKey) {
                clearProgress();
                return;
            }
        }
        double sum = 0.0;
        provisional = false;
        for (const auto& progress : *collectionProgress_) {
            sum += progress->fractionCompleted();
            provisional = provisional || progress->isStub();
        }
        // Each transfer weighs the same whatever its file size: 1.0 and 0.5 give 0.75. The empty
        // case avoids dividing by zero.
        fraction = collectionProgress_->empty() ? 0.0 : sum / static_cast<double>(collectionProgress_->size());
    }

    if (!provisional && fraction) {
        // At 0.005 the pace is slow, at 0.02 fast. The negated comparison sends NaN to the slow
        // pace too.
        if (*fraction >= 1.0)
            stopTimer();
        else
            // A transfer that has barely started keeps being polled slowly until it moves.
            scheduleProgressTimer(!(*fraction > 0.01));
        setOverallProgress(fraction);
        return;
    }
    // Only a timed poll compares the set, since the poll posted by a restart follows a fresh
    // reading of it. The restart stops the timer, so the slow one is scheduled anew below.
    if (fromTimer && hasProgressSetChanged()) {
        restartProgressTracking();
        if (downloadState_ == DownloadState::done)
            return;
    }
    scheduleProgressTimer(true);
    setOverallProgress(fraction);
}

// Objects are compared by identity, so a new object under the same key counts as a change. A song
// also changes by losing its key, a collection only by gaining an object it does not track yet.
bool CellActionButton::hasProgressSetChanged() const
{
    if (!progressSource_)
        return false;
    const auto map = progressSource_->fileProgress();
    if (auto song = std::dynamic_pointer_cast<Song>(entity_)) {
        if (auto key = keyFor(song, map))
            return !songProgress_ || songProgress_ != map.at(*key);
        return songProgress_ != nullptr;
    }
    if (asCollection(entity_)) {
        for (const auto& song : collectionSongs()) {
            if (auto key = keyFor(song, map)) {
                const auto& object = map.at(*key);
                if (!collectionProgress_
                    || std::find(collectionProgress_->begin(), collectionProgress_->end(), object) == collectionProgress_->end())
                    return true;
            }
        }
    }
    return false;
}

void CellActionButton::clearProgress()
{
    songProgress_.reset();
    collectionProgress_.reset();
    if (overallProgress_) {
        overallProgress_.reset();
        updateProgressDisplay();
    }
    setDownloadState(std::nullopt);
    stopTimer();
}

void CellActionButton::updateProgressDisplay()
{
    if (kind_ != Kind::download || !overallProgress_) {
        changed();
        return;
    }
    if (*overallProgress_ >= 1.0) {
        std::optional<DownloadState> next = songProgress_ ? std::optional(DownloadState::done) : std::nullopt;
        // A collection is done only with as many tracked objects as songs. If eight of ten were
        // tracked and all reach 1.0, the state becomes none and the button can be tapped again.
        if (collectionProgress_) {
            if (auto collection = asCollection(entity_))
                if (collectionProgress_->size() == collection->songs().size())
                    next = DownloadState::done;
        }
        setDownloadState(next);
    }
    changed();
}

void CellActionButton::scheduleProgressTimer(bool slow)
{
    if (kind_ != Kind::download)
        return;
    // A running timer has already posted its next firing, so a request for the same pace must
    // leave it alone.
    if (timerRunning_ && isTimerSlow_ == slow)
        return;
    if (!entity_)
        return;
    stopTimer();
    timerRunning_ = true;
    isTimerSlow_ = slow;
    const std::uint64_t generation = ++timerGeneration_;
    const auto interval = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(slow ? slowInterval : fastInterval));
    std::weak_ptr<CellActionButton> weak = weak_from_this();
    // A repeating timer: each firing polls, then schedules the next one of the same generation.
    auto fire = std::make_shared<std::function<void()>>();
    // The function refers to itself weakly, or it would own itself and never be freed. The post
    // that is pending holds the strong reference.
    std::weak_ptr<std::function<void()>> weakFire = fire;
    *fire = [weak, generation, interval, weakFire] {
        auto strong = weak.lock();
        if (!strong || strong->timerGeneration_ != generation || !strong->timerRunning_)
            return;
        // The next firing is posted before the poll, so when refreshProgress stops the timer or
        // changes its pace, the new generation also outdates the firing already queued.
        if (auto next = weakFire.lock())
            VeskKitCore::MainScheduler::current().postAfter(interval, [next] { (*next)(); });
        strong->refreshProgress(true);
    };
    VeskKitCore::MainScheduler::current().postAfter(interval, [fire] { (*fire)(); });
}

void CellActionButton::stopTimer()
{
    ++timerGeneration_;
    timerRunning_ = false;
    isTimerSlow_ = true;
}

void CellActionButton::peerLost()
{
    if (!songProgress_ && !collectionProgress_)
        return;
    // Cleared first, because a restart alone leaves a done state standing.
    clearProgress();
    restartProgressTracking();
}

void CellActionButton::resetForReuse()
{
    // The entity goes before the restart, which then finds nothing to track. Kind, style, theme,
    // progress source and change handler are kept for the next use.
    const bool hadEntity = entity_ != nullptr;
    entity_.reset();
    if (hadEntity)
        restartProgressTracking();
    if (isWaiting_) {
        isWaiting_ = false;
        restartProgressTracking();
    }
    // The restarts above return early on a done state, so it is removed here.
    setDownloadState(std::nullopt);
    songProgress_.reset();
    collectionProgress_.reset();
    if (overallProgress_) {
        overallProgress_.reset();
        updateProgressDisplay();
    }
    stopTimer();
}

} // namespace Tolva
