#pragma once

#include "TolvaCore/Playback/Engine/PlaybackEngine.h"
#include "TolvaCore/Playback/PlayerControlling.h"
#include "TolvaCore/Playback/Player/PlayerEvents.h"
#include "TolvaCore/Playback/Player/PositionTicker.h"
#include "TolvaCore/Playback/Tracking/SongMetaType.h"
#include "TolvaCore/Playback/Queue/Queue.h"

#include "VeskKitCore/Defaults/Defaults.h"

#include <QString>

#include <QMap>

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class QSocketNotifier;

namespace Tolva {

class AlertPresenting;
class Library;
class MetadataWriter;

class TrackerEvents;

// The player of the process: follows its queue, keeps the playback state, drives the engine with the
// current and the next song, counts plays and skips, remembers the position, and holds the equaliser
// settings. Main thread only, apart from the equaliser's gains, which `eqMutex_` guards because the
// snapshot builder may read them elsewhere.
//
// It runs no timer of its own while paused or stopped: the engine wakes it when something happened,
// and the position ticks only while playing, for the observers that asked for it.
class HybridPlayer final : public PlayerControlling, public std::enable_shared_from_this<HybridPlayer> {
public:
    struct Options {
        std::shared_ptr<Queue> queue;
        std::unique_ptr<Platform::AudioOutput> output;
        bool pollsByItself = true; // the engine's wakeups drive poll(); tests call it themselves
        // Where plays are counted, measured gains stored and shuffle-all finds its songs; a player
        // without one counts plays on the song in memory only.
        std::weak_ptr<Library> library = {};
        // Where the player says it has no sound device; none: it only pauses.
        std::shared_ptr<AlertPresenting> alerts = {};
        // Writes measured gains into the songs' files, when the settings ask; none: only stored.
        std::shared_ptr<MetadataWriter> metadataWriter = {};
    };
    static std::shared_ptr<HybridPlayer> create(Options options);
    ~HybridPlayer() override;

    Queue& queue() const { return *queue_; }
    // What the player tells; receivers are handed it with the player.
    PlayerEvents& events() const { return *events_; }
    // The library it was handed, whose songs it plays.
    const std::weak_ptr<Library>& library() const { return library_; }
    // Records a play of the song each time the tracker's threshold is reached.
    void followTracker(const TrackerEvents& tracker);
    PlaybackEngine& engine() { return engine_; }
    PlaybackState state() const { return state_; }
    SongPtr currentSong() const { return queue_->currentSong(); }
    SongPtr nextSong() const { return queue_->nextSong(); }
    double currentPlaybackTime() const;
    void setCurrentPlaybackTime(double seconds); // a seek
    float volume() const { return volume_; }
    void setVolume(float volume);
    double rate() const { return state_ == PlaybackState::playing ? 1.0 : 0.0; }
    bool hasOutput() const { return engine_.hasOutput(); }
    // The last failure told to the user: the output device or a song that could not be played.
    const QString& lastError() const { return lastError_; }

    // Transport.
    void play() override;
    void pause();
    void togglePlayPause();
    void stop();
    void seekToStart() { setCurrentPlaybackTime(0); }
    void skipToPrevious() { queue_->skipToPrevious(); }
    void skipToNext(bool fromPlayToEnd = false);
    // Pause when the player next moves on from the current song (memory only; used once).
    bool isPauseAfterSkipRequested() const { return pauseAfterCurrent_; }
    // None toggles.
    void setPauseAfterCurrentSong(std::optional<bool> requested = std::nullopt);
    void playSongs(const SongList& songs, const SongPtr& startingAt, bool shuffled) override;
    void play(SongList songs, bool shuffled, const SongPtr& startingWith, std::optional<std::int64_t> startingAt,
              RepeatMode repeatMode);
    void shufflePlayAll(const SongPtr& startWith, bool fromIntentHandler) override;
    void addToQueue(const SongList& songs, bool afterCurrent) override { queue_->add(songs, afterCurrent); }

    // Time observers (main thread), each called at its interval while playing, never otherwise.
    int addPeriodicTimeObserver(double intervalSeconds, std::function<void(double)> block);
    void removeTimeObserver(int token);
    void fireTimeObservers();
    // Whether a timer of the player is armed (only while playing and observed).
    bool hasActiveTimer() const { return ticker_.isTimerActive(); }

    // Equaliser and normalisation settings.
    static const std::array<float, 8>& bandFrequencies();
    void setGain(float gainDb, int band, bool applyingPreset);
    float gain(int band) const;
    void resetBandGains();
    void setPreamp(float preampDb);
    float preamp() const;
    void setEqualizerEnabled(bool enabled);
    bool isEqualizerEnabled() const;
    void setSoundCheckEnabled(bool enabled);
    void setVisualizerActive(bool active);
    void rebuildEQSnapshot();

    // Follows the engine: advances, ends and failures. Main thread.
    void poll();
    // Stores the position when "rememberLastPlaybackTime" is on.
    void savePlaybackTime();
    // Tries the output again (after a device appeared); false while there is none.
    bool retryOutput();

    // Output devices, the system's default first (its id empty); each reading asks the audio system.
    std::vector<Platform::AudioDevice> outputDevices();
    // The chosen device (empty: the default), remembered under "outputDevice".
    QString outputDevice() const { return engine_.outputDevice(); }
    // The name of the device being played to; empty without an output.
    QString outputDeviceName();
    // Plays on the device from where it was, in the same state, and remembers the choice. Throws
    // AudioOutputError when the device cannot be opened: the device before then plays on.
    void setOutputDevice(const QString& id);

    // The checks that hold the engine to the queue: each runs 0.5 s after the item being heard changed.
    // Public for the usage signals' tests; the player schedules them itself.
    void measureBoundaryGap(std::int64_t previousItem, std::int64_t newItem);
    void reconcileItems();

private:
    struct Passkey {};

public:
    HybridPlayer(Passkey, Options options);

private:
    void observe();
    // The sound check or the equaliser switched: heard on the playing song.
    void settingChanged(const VeskKitCore::Defaults::Key& key);
    void setState(PlaybackState state);
    // Plays what is lined up; without a device tells the user and stays paused.
    void startPlayback();
    // Opens the device when needed; false (the user told) when there is none.
    bool ensureOutput();
    void currentSongChanged();
    void queueChanged();
    void rebuildItems(double startSeconds);
    void appendNextItem();
    PlaybackEngine::Item itemFor(const SongPtr& song, double startSeconds) const;
    void loadEqualizerSettings();
    void storeEqualizerSettings();
    void handleFailure(const PlaybackEngine::Failure& failure);
    void pauseIfRequestedAfterMoving();
    void updateLoudnessNormalization();
    void finalizeLoudnessMeasurement();
    void thresholdReached(const SongPtr& song);
    void currentItemChanged(std::int64_t item);
    double pendingRestoreFor(const SongPtr& song);
    void scheduleReconcile();
    void outputLost();
    // Closes the output and opens the chosen device, keeping the position and the state.
    void switchOutput();
    void announceDevicesIfChanged();
    void writeNormalizationToFile(const SongPtr& song, float gainDb, const QVariantMap& fileTags);
    void sendItemFailureSignal(const PlaybackEngine::Failure& failure);
    // The parameters every usage signal shares, after its own leading ones.
    QMap<QString, QString> signalParameters() const;

    std::shared_ptr<Queue> queue_;
    std::weak_ptr<Library> library_;
    std::shared_ptr<AlertPresenting> alerts_;
    std::shared_ptr<MetadataWriter> metadataWriter_;
    std::unique_ptr<PlayerEvents> events_ = std::make_unique<PlayerEvents>();
    PlaybackEngine engine_;
    PlaybackState state_ = PlaybackState::stopped;
    float volume_ = 1.0f;
    QString lastError_;
    QString reportedFailure_; // identifier of the song whose failure was last told
    bool didAlreadyAdvance_ = false;
    bool pauseAfterCurrent_ = false;
    // The position a song resumes from (the remembered one at launch); kept until the song plays, is
    // sought or another song becomes current. A song known only by its identifier is the one the queue
    // restores after the player was made.
    struct PendingRestore {
        SongPtr song;
        double seconds = 0;
        QString identifier;
    };
    std::optional<PendingRestore> pendingTimeRestore_;
    // The item heard last (for the boundary gap), the pending reconcile's generation, and when the
    // last item failure was handled.
    std::optional<std::int64_t> lastObservedItem_;
    std::uint64_t reconcileGeneration_ = 0;
    std::optional<std::chrono::steady_clock::time_point> lastItemFailure_;
    // The engine's items, by token, and the songs they play.
    std::map<std::int64_t, SongPtr> itemSongs_;
    std::optional<std::int64_t> currentToken_;
    std::optional<std::int64_t> nextToken_;
    // The song being measured for loudness (none when idle) and its engine item.
    SongPtr songBeingAnalyzed_;
    PositionTicker ticker_;
    mutable std::mutex eqMutex_;
    std::array<float, 8> bandGains_{};
    float preampDb_ = 0;
    std::unique_ptr<QSocketNotifier> wakeups_;
    std::vector<Platform::AudioDevice> knownDevices_; // as last read, for telling a change
};

} // namespace Tolva
