#pragma once

#include "TolvaCore/Playback/Tracking/SongMetaType.h"
#include "TolvaCore/Playback/Tracking/TrackerEvents.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace Tolva {

class HybridPlayer;

// Measures how long each song of the queue is really listened to. A session runs from one "Current
// queue item has changed." to the next; while the player plays, once-a-second ticks add the time that
// passed (a jump back adds nothing, a jump of more than 2 s adds one second). Tells, through its
// events on the main thread, of the threshold once per session and of the end of each session with a
// song (completed when the song's own item ended).
class PlayTracker final : public std::enable_shared_from_this<PlayTracker> {
public:
    // The player records a play when this tracker's threshold is reached.
    static std::shared_ptr<PlayTracker> create(std::weak_ptr<HybridPlayer> player);
    ~PlayTracker();

    const TrackerEvents& events() const { return events_; }

    // Half the duration, at most 30 s; none for a song without a positive duration.
    static std::optional<double> threshold(double duration);

    SongPtr currentSong() const { return currentSong_; }
    double accumulatedListenTime() const { return accumulated_; }
    bool hasReachedThreshold() const;
    std::optional<QDateTime> sessionStartTime() const { return sessionStart_; }

    // The handlers' work (the observers run them later on the main queue).
    void playerStateChanged();
    void endSessionAndStartNew();
    void itemDidPlayToEnd(const SongPtr& song);
    void updateListenTime(double playerTime);

private:
    struct Passkey {};

public:
    PlayTracker(Passkey, std::weak_ptr<HybridPlayer> player) : player_(std::move(player)) {}

private:
    void observe();
    void startObserving();
    void stopObserving();
    bool isPlaying() const;

    std::weak_ptr<HybridPlayer> player_;
    SongPtr currentSong_;
    std::optional<QDateTime> sessionStart_;
    double accumulated_ = 0;
    bool thresholdPosted_ = false;
    bool completed_ = false;
    std::optional<int> observerToken_;
    double lastKnownTime_ = 0;
    // The player's events reach the tracker through this; its end ends them.
    QObject receiver_;
    TrackerEvents events_;
};

} // namespace Tolva
