#pragma once

#include "TolvaCore/Scrobbling/LastFmProtocol.h"

#include "TolvaModel/Entities/EntityPointers.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace Tolva {
class QueueEvents;
class TrackerEvents;
}

namespace Tolva::Scrobbling {

class LastFmClient;
class ScrobbleQueue;

// Reports playback to the service: the song now playing (never queued) and every song that reaches the
// play threshold, which goes into the kept queue first and is sent from there, up to 50 at a time, one
// submission at a time. Failures are retried after 1 min, doubling to 1 h, and whenever the program
// becomes active or the user signs in. Main thread.
class Scrobbler final : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t batchLimit = 50;
    static constexpr std::chrono::seconds firstRetry{60};
    static constexpr std::chrono::seconds longestRetry{3600};

    Scrobbler(LastFmClient& client, ScrobbleQueue& queue, std::function<SongPtr()> currentSong, QObject* parent = nullptr);
    ~Scrobbler() override;

    // From then on reports plays and tells the current song; a second call changes nothing.
    void startObserving();
    // The queue whose current song is told as now playing, and the tracker whose plays are reported;
    // the program's launch hands them.
    void followCurrentSong(const QueueEvents& queue);
    void followPlays(const TrackerEvents& tracker);
    bool isObserving() const { return observing_; }

    void scrobble(const SongPtr& song);
    void updateNowPlaying(const SongPtr& song);
    // Sends what the queue holds, unless a submission is under way or nobody is signed in.
    void submit();
    void applicationActivated();

    bool isSubmitting() const { return submitting_; }
    std::optional<std::chrono::seconds> retryDelay() const { return retryDelay_; }

private:
    void scheduleRetry();

    LastFmClient& client_;
    ScrobbleQueue& queue_;
    std::function<SongPtr()> currentSong_;
    bool observing_ = false;
    QString lastScrobble_;
    bool submitting_ = false;
    std::optional<std::chrono::seconds> retryDelay_; // set while a retry waits
    std::uint64_t retryGeneration_ = 0;
};

} // namespace Tolva::Scrobbling
