#include "Tolva/Window/ProgressFeeds.h"

#include "TolvaCore/Import/FolderPullEvents.h"
#include "TolvaCore/Library/Changes/LibraryEvents.h"
#include "TolvaCore/Metadata/LyricsEvents.h"
#include "TolvaCore/Nearby/NearbyEvents.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <atomic>

namespace Tolva {

// Reports from any thread keep only the latest value; one delivery on the main queue per interval
// carries it.
class ProgressFeeds::Throttle final : public std::enable_shared_from_this<Throttle> {
public:
    Throttle(double interval, std::function<void(double)> deliver) : interval_(interval), deliver_(std::move(deliver)) {}

    void report(double value)
    {
        latest_.store(value);
        if (scheduled_.exchange(true))
            return;
        VeskKitCore::delay(interval_, [self = weak_from_this()] {
            const auto living = self.lock();
            if (!living)
                return;
            living->scheduled_.store(false);
            living->deliver_(living->latest_.load());
        });
    }

private:
    double interval_;
    std::function<void(double)> deliver_; // runs on the main queue
    std::atomic<double> latest_{0};
    std::atomic<bool> scheduled_{false};
};

// Called on any thread: progress is throttled; completion goes at once.
class ProgressFeeds::Observer final : public LibraryUpdateObserving {
public:
    explicit Observer(QPointer<ProgressFeeds> feeds)
        : feeds_(feeds), throttle_(std::make_shared<Throttle>(progressInterval, [feeds](double fraction) {
              if (feeds)
                  feeds->libraryUpdateProgressed(fraction, false);
          }))
    {
    }

    void libraryUpdateProgress(double fraction, bool isComplete) override
    {
        if (!isComplete) {
            throttle_->report(fraction);
            return;
        }
        VeskKitCore::onMainQueue([feeds = feeds_] {
            if (feeds)
                feeds->libraryUpdateProgressed(1.0, true);
        });
    }

private:
    QPointer<ProgressFeeds> feeds_;
    std::shared_ptr<Throttle> throttle_;
};

ProgressFeeds::ProgressFeeds(ProgressDisplay& display, std::function<bool()> isUpdating, std::function<void()> cancelImport,
                             QObject* parent)
    : QObject(parent), display_(display), isUpdating_(std::move(isUpdating)), cancelImport_(std::move(cancelImport)),
      observer_(std::make_shared<Observer>(QPointer<ProgressFeeds>(this)))
{
}

ProgressFeeds::~ProgressFeeds() = default;

void ProgressFeeds::followLyrics(const LyricsEvents& events)
{
    // The count keeps overlapping searches under one event; it ends with the last.
    connect(&events, &LyricsEvents::searchStarted, this, [this] {
        TOLVA_ASSERT_MAIN_THREAD();
        if (lyricsSearches_++ == 0)
            display_.show(ProgressEvent::lyricsSearch(), true);
    });
    connect(&events, &LyricsEvents::searchEnded, this, [this] {
        if (lyricsSearches_ > 0 && --lyricsSearches_ == 0)
            display_.finish(ProgressEvent::lyricsSearch());
    });
}

void ProgressFeeds::folderSearchStarted()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (folderSearches_++ == 0)
        display_.show(ProgressEvent::downloadFinding(), false);
}

void ProgressFeeds::folderSearchEnded()
{
    if (folderSearches_ > 0 && --folderSearches_ == 0)
        display_.finish(ProgressEvent::downloadFinding());
}

ProgressEvent ProgressFeeds::nearbyImporting() const
{
    return ProgressEvent::nearbyImporting(cancelImport_);
}

ProgressFeeds::DownloadSteps ProgressFeeds::downloadSteps(std::function<ProgressEvent(const ProgressFeeds&)> event)
{
    const QPointer<ProgressFeeds> self(this);
    auto throttle = std::make_shared<Throttle>(frameInterval, [self, event](double fraction) {
        if (self)
            self->moveRing(event(*self), fraction);
    });
    throttles_.push_back(throttle);
    DownloadSteps steps;
    steps.started = [self, event] {
        if (!self)
            return;
        self->display_.resetProgress();
        self->display_.show(event(*self), true);
    };
    // Reports arrive on the transport's threads, often faster than frames are drawn.
    steps.progressed = [weak = std::weak_ptr<Throttle>(throttle)](double fraction) {
        if (const auto living = weak.lock())
            living->report(fraction);
    };
    steps.finished = [self, event] {
        if (self)
            self->display_.finish(event(*self));
    };
    return steps;
}

void ProgressFeeds::followNearby(Multipeer::NearbyEvents& events)
{
    followDownload(events, &Multipeer::NearbyEvents::receivingFilesStarted, &Multipeer::NearbyEvents::receivingFilesProgressed,
                   &Multipeer::NearbyEvents::receivingFilesStopped, [](const ProgressFeeds& feeds) { return feeds.nearbyImporting(); });
}

void ProgressFeeds::followFolderPulls(FolderPullEvents& events)
{
    followDownload(events, &FolderPullEvents::pullStarted, &FolderPullEvents::pullProgressed, &FolderPullEvents::pullFinished,
                   [](const ProgressFeeds&) { return ProgressEvent::downloadProgress(); });
}

void ProgressFeeds::moveRing(const ProgressEvent& event, double fraction)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Another event's ring is not this work's to move.
    if (display_.currentEvent() == event)
        display_.setProgress(fraction);
}

std::shared_ptr<LibraryUpdateObserving> ProgressFeeds::updateObserver() const
{
    return observer_;
}

void ProgressFeeds::followLibrary(LibraryEvents& events)
{
    connect(&events, &LibraryEvents::updateStarted, this, &ProgressFeeds::libraryStartedUpdating);
}

void ProgressFeeds::libraryStartedUpdating(bool userRequested)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (!isUpdating_ || !isUpdating_())
        return;
    pendingShow_ = 0; // a show still waiting from an earlier start is dropped
    libraryFraction_ = 0;
    const auto showUpdate = [this] {
        if (!display_.currentEvent()) // a ring on show belongs to other work
            display_.resetProgress();
        display_.show(ProgressEvent::libraryUpdate(), false);
        moveRing(ProgressEvent::libraryUpdate(), libraryFraction_);
    };
    if (userRequested) {
        showUpdate();
        return;
    }
    const std::uint64_t show = pendingShow_ = ++nextShow_;
    QPointer<ProgressFeeds> self(this);
    VeskKitCore::delay(automaticUpdateDelay, [self, show, showUpdate] {
        if (!self || self->pendingShow_ != show)
            return;
        self->pendingShow_ = 0;
        if (self->isUpdating_())
            showUpdate();
    });
}

void ProgressFeeds::libraryUpdateProgressed(double fraction, bool complete)
{
    TOLVA_ASSERT_MAIN_THREAD();
    libraryFraction_ = complete ? 1.0 : fraction;
    moveRing(ProgressEvent::libraryUpdate(), libraryFraction_);
    if (!complete)
        return;
    pendingShow_ = 0;
    display_.finish(ProgressEvent::libraryUpdate());
}

} // namespace Tolva
