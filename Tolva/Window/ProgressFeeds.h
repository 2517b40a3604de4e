#pragma once

#include "Tolva/Window/ProgressDisplay.h"
#include "TolvaModel/Library/LibraryRoles.h"

#include "VeskKitCore/Dispatch/Dispatch.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace Tolva {

class FolderPullEvents;
class LyricsEvents;
namespace Multipeer {
class NearbyEvents;
}
class LibraryEvents;

// Which work the progress display shows: library updates (one the user asked for at once, an automatic
// one only once it has run 3 s), pulls from folder sources and the search for their files, lyrics
// searches and files arriving from nearby devices.
// Progress reported from any thread is coalesced: the ring is moved at most once per interval (a
// transfer's at the frame rate), to the latest value, and only while its own event is on show. GUI
// thread, except the update observer's callback and the notification handlers, which hop to it.
class ProgressFeeds : public QObject {
    Q_OBJECT
public:
    static constexpr double automaticUpdateDelay = 3.0;
    static constexpr double progressInterval = 0.1;
    static constexpr double frameInterval = 1.0 / 60;

    // `isUpdating` answers whether the library is updating now; `cancelImport` stops files arriving from
    // a nearby device (the import's menu offers it).
    ProgressFeeds(ProgressDisplay& display, std::function<bool()> isUpdating, std::function<void()> cancelImport = {},
                  QObject* parent = nullptr);
    ~ProgressFeeds() override;

    // The library's update observer: hand it to the library, which holds it weakly.
    std::shared_ptr<LibraryUpdateObserving> updateObserver() const;
    // Shows the updates the library starts, for as long as these feeds live.
    void followLibrary(LibraryEvents& events);

    // Shows the lyrics search at once while any of the fetcher's searches runs.
    void followLyrics(const LyricsEvents& events);
    // A folder source's browser looks for the files it is about to pull: shown until each search ends.
    void folderSearchStarted();
    void folderSearchEnded();

    void libraryStartedUpdating(bool userRequested);
    void libraryUpdateProgressed(double fraction, bool complete);

    // Files arriving from nearby devices, as their events tell.
    void followNearby(Multipeer::NearbyEvents& events);
    // Files pulled in from folder sources, as the downloader's events tell.
    void followFolderPulls(FolderPullEvents& events);

    // The events as these feeds show them.
    ProgressEvent nearbyImporting() const;

private:
    class Observer;
    class Throttle;

    // Showing `event` at a download's start, moving its ring to each fraction reported (on any thread),
    // and finishing it at the end.
    struct DownloadSteps {
        std::function<void()> started;
        std::function<void(double)> progressed;
        std::function<void()> finished;
    };
    DownloadSteps downloadSteps(std::function<ProgressEvent(const ProgressFeeds&)> event);
    // Follows a download through its three signals: shown and finished on the turn after, as the ring's
    // other work is; each fraction straight into the throttle, which takes reports from any thread.
    template <class Events>
    void followDownload(Events& events, void (Events::*started)(), void (Events::*progressed)(double),
                        void (Events::*finished)(), std::function<ProgressEvent(const ProgressFeeds&)> event)
    {
        const DownloadSteps steps = downloadSteps(std::move(event));
        connect(&events, started, this, [steps] { VeskKitCore::onMainQueue(steps.started); });
        connect(&events, progressed, this, steps.progressed, Qt::DirectConnection);
        connect(&events, finished, this, [steps] { VeskKitCore::onMainQueue(steps.finished); });
    }
    void moveRing(const ProgressEvent& event, double fraction);

    ProgressDisplay& display_;
    std::function<bool()> isUpdating_;
    std::function<void()> cancelImport_;
    double libraryFraction_ = 0; // the running update's, kept for when its event shows
    std::uint64_t pendingShow_ = 0; // the delayed show that may still run; 0 for none
    std::uint64_t nextShow_ = 0;
    int lyricsSearches_ = 0; // running now
    int folderSearches_ = 0;
    std::shared_ptr<Observer> observer_;
    std::vector<std::shared_ptr<Throttle>> throttles_;
};

} // namespace Tolva
