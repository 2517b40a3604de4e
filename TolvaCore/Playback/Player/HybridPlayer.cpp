/*
 * Plays the queue's current song through the engine and keeps the engine's window, the current
 * song and the next, in step with the queue. Control runs both ways: queue events rebuild or patch
 * the window, and engine events taken in poll() move the queue forward. The two tokens and
 * itemSongs_ tie engine items to songs, while didAlreadyAdvance_ tells currentSongChanged() that
 * the engine is ahead of the queue and must not start the song over. Settings, equaliser, loudness
 * measuring and the remembered position are handled here too.
 */
#include "TolvaCore/Playback/Player/HybridPlayer.h"

#include "TolvaCore/Foundation/AlertPresenting.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Metadata/MetadataSongWriter.h"
#include "TolvaCore/Metadata/TagValues.h"
#include "TolvaCore/Playback/PlaybackDefaults.h"
#include "TolvaCore/Playback/Tracking/TrackerEvents.h"
#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Clock.h"
#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Defaults/DefaultsEvents.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QFileInfo>
#include <QSocketNotifier>

#include <cmath>
#include <utility>

namespace Tolva {

using VeskKitCore::Defaults;

std::shared_ptr<HybridPlayer> HybridPlayer::create(Options options)
{
    // Read before the move below, which leaves the options unspecified.
    const bool polls = options.pollsByItself;
    auto player = std::make_shared<HybridPlayer>(Passkey{}, std::move(options));
    // Called here and not in the constructor, because weak_from_this() gives nothing until a
    // shared pointer owns the player.
    player->observe();
    if (polls) {
        std::weak_ptr<HybridPlayer> weak = player;
        player->wakeups_ = std::make_unique<QSocketNotifier>(player->engine_.wakeup().handle(), QSocketNotifier::Read);
        QObject::connect(player->wakeups_.get(), &QSocketNotifier::activated, [weak] {
            if (auto self = weak.lock()) {
                // Acknowledged before polling, so that news arriving during the poll signals again
                // instead of being wiped unread.
                self->engine_.wakeup().acknowledge();
                self->poll();
            }
        });
    }
    player->retryOutput();
    // The queue restores its songs once the library has loaded, mostly after the player is made: the
    // position then waits for the song it was taken of.
    if (Defaults::boolFor(PlaybackDefaults::rememberLastPlaybackTime()))
        if (auto t = Defaults::doubleFor(PlaybackDefaults::lastRecordedPlaybackTime()); t && *t > 0) {
            // With a song already current the position is tied to that object, else to the stored
            // identifier, which is compared once a song arrives. With neither, nothing is
            // restored.
            if (player->currentSong())
                player->pendingTimeRestore_ = PendingRestore{player->currentSong(), *t, {}};
            else if (const auto song = Defaults::stringFor(PlaybackDefaults::lastRecordedPlaybackSong()))
                player->pendingTimeRestore_ = PendingRestore{nullptr, *t, *song};
        }
    // Has to follow the restore above: it builds the first items, and their start time comes from
    // the pending position.
    player->currentSongChanged();
    return player;
}

// Brings the tap to the stored settings while the output is still closed; create() opens it
// afterwards through retryOutput().
HybridPlayer::HybridPlayer(Passkey, Options options)
    : queue_(std::move(options.queue)), library_(std::move(options.library)), alerts_(std::move(options.alerts)),
      metadataWriter_(std::move(options.metadataWriter)), engine_(std::move(options.output)),
      ticker_([this] { return currentPlaybackTime(); })
{
    TOLVA_ASSERT_MAIN_THREAD();
    loadEqualizerSettings();
    engine_.tap().setEqualizerEnabled(isEqualizerEnabled());
    engine_.tap().setNormalizationEnabled(Defaults::boolFor(DefaultsKey::isSoundCheckEnabled()));
    if (auto volume = Defaults::doubleFor(DefaultsKey::macVolume()))
        volume_ = std::clamp(static_cast<float>(*volume), 0.0f, 1.0f);
    engine_.tap().setVolume(volume_);
    // Chosen before the first opening, because the choice counts only for the next time the output
    // opens.
    if (const auto device = Defaults::stringFor(PlaybackDefaults::outputDevice()))
        engine_.setOutputDevice(*device);
}

HybridPlayer::~HybridPlayer() = default;

// Tries to open the output and answers whether that worked. A failure leaves its text in
// lastError_, which ensureOutput() shows to the user.
bool HybridPlayer::retryOutput()
{
    try {
        engine_.openOutput();
        // Built only after the opening, since the filters depend on the sample rate the device
        // gave.
        rebuildEQSnapshot();
        return true;
    } catch (const Platform::AudioOutputError& error) {
        // The program goes on without sound; the queue stays as it is.
        lastError_ = error.message();
        return false;
    }
}

// Every connection uses events_ as its context, so it ends with that object, and captures the
// player weakly, so that following the queue does not keep the player alive.
void HybridPlayer::observe()
{
    std::weak_ptr<HybridPlayer> weak = weak_from_this();
    const QueueEvents& queueEvents = queue_->events();
    QObject::connect(&queueEvents, &QueueEvents::currentItemChanged, events_.get(), [weak] {
        if (auto self = weak.lock())
            self->currentSongChanged();
    });
    auto queueChanged = [weak] {
        if (auto self = weak.lock())
            self->queueChanged();
    };
    QObject::connect(&queueEvents, &QueueEvents::contentsChanged, events_.get(), queueChanged);
    QObject::connect(&queueEvents, &QueueEvents::modesChanged, events_.get(), queueChanged);
    // Heard at once when written on the main thread (the player's), else on its turn.
    VeskKitCore::DefaultsEvents::followOnMainThread(events_.get(), [weak](const Defaults::Key& key) {
        if (auto self = weak.lock())
            self->settingChanged(key);
    });
}

void HybridPlayer::settingChanged(const Defaults::Key& key)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Normalisation is heard at once on the playing song.
    if (key == DefaultsKey::isSoundCheckEnabled()) {
        engine_.tap().setNormalizationEnabled(Defaults::boolFor(DefaultsKey::isSoundCheckEnabled()));
        // Switched on, this starts measuring a song without a stored gain; switched off, it drops
        // a running measurement.
        updateLoudnessNormalization();
    }
    if (key == PlaybackDefaults::isEqualizerEnabled())
        engine_.tap().setEqualizerEnabled(isEqualizerEnabled());
}

// MARK: State and transport

void HybridPlayer::setState(PlaybackState state)
{
    // Repeats stop here, so listeners hear real changes only. The new state is stored before the
    // event goes out, and a listener that asks for it gets the new one.
    if (state == state_)
        return;
    state_ = state;
    events_->stateChanged(state);
    // The position is kept when playback halts, after a seek and at quit, never on a timer.
    if (state == PlaybackState::paused || state == PlaybackState::stopped)
        savePlaybackTime();
    ticker_.setRunning(state == PlaybackState::playing);
}

void HybridPlayer::savePlaybackTime()
{
    if (!Defaults::boolFor(PlaybackDefaults::rememberLastPlaybackTime()))
        return;
    // A time of zero is not stored, so a position saved earlier survives a halt before anything
    // was heard.
    if (const double t = currentPlaybackTime(); t > 0) {
        Defaults::setDouble(t, PlaybackDefaults::lastRecordedPlaybackTime());
        if (const SongPtr song = currentSong())
            Defaults::setString(song->identifier(), PlaybackDefaults::lastRecordedPlaybackSong());
    }
}

double HybridPlayer::currentPlaybackTime() const { return engine_.currentTime(); }

void HybridPlayer::setCurrentPlaybackTime(double seconds)
{
    if (!currentSong())
        return;
    // A seek overrides the remembered position. It works by rebuilding the window with the current
    // song starting at the new time, so what was decoded ahead is requested again; negative times
    // become 0.
    pendingTimeRestore_.reset();
    rebuildItems(std::max(seconds, 0.0));
    savePlaybackTime();
}

void HybridPlayer::setVolume(float volume)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const float previous = volume_;
    // A value that is not finite becomes 1.0, since std::clamp would let NaN through. Otherwise
    // 1.7 becomes 1.0 and -0.2 becomes 0.0. The event below compares the clamped values, so asking
    // for 1.7 at full volume announces nothing.
    volume_ = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 1.0f;
    engine_.tap().setVolume(volume_);
    Defaults::setDouble(volume_, DefaultsKey::macVolume());
    if (volume_ != previous)
        emit events_->volumeChanged(volume_);
}

void HybridPlayer::play()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (!currentSong() || !ensureOutput())
        return; // without a device the remembered position stays for the next press
    // Items are built only when the engine has none, as after stop(). After pause() the tokens
    // still stand, and playback goes on from where it halted.
    if (!currentToken_ && !nextToken_ && engine_.pendingItemCount() == 0)
        rebuildItems(pendingRestoreFor(currentSong()));
    pendingTimeRestore_.reset();
    startPlayback();
}

bool HybridPlayer::ensureOutput()
{
    if (engine_.hasOutput() || retryOutput())
        return true;
    // Told where the user acted; the player stays paused with its queue, and a later press tries the
    // device again.
    presentAlert(
        alerts_.get(),
        {VeskKitCore::localizedString(QStringLiteral("NoOutput.Title"), QStringLiteral("Playback")),
         VeskKitCore::localizedString(QStringLiteral("NoOutput.Message"), QStringLiteral("Playback")).arg(lastError_),
         {{VeskKitCore::localizedString(QStringLiteral("Got it")), AlertDescription::Button::Style::cancel, {}}}});
    if (state_ == PlaybackState::playing)
        setState(PlaybackState::paused);
    return false;
}

void HybridPlayer::startPlayback()
{
    // Checked here as well, because starting a new queue comes straight to this method without
    // passing through play().
    if (!ensureOutput())
        return;
    engine_.setPaused(false);
    setState(PlaybackState::playing);
}

void HybridPlayer::pause()
{
    TOLVA_ASSERT_MAIN_THREAD();
    engine_.setPaused(true);
    setState(PlaybackState::paused);
}

void HybridPlayer::togglePlayPause()
{
    state_ == PlaybackState::playing ? pause() : play();
}

// Empties the engine and forgets both tokens, which is what makes the next play() build the items
// anew.
void HybridPlayer::stop()
{
    engine_.setPaused(true);
    engine_.clear();
    itemSongs_.clear();
    currentToken_.reset();
    nextToken_.reset();
    setState(PlaybackState::stopped);
}

void HybridPlayer::skipToNext(bool fromPlayToEnd)
{
    // Counts as a skip only when at least 12 seconds were left: a song of 200 seconds left at 180
    // counts, left at 190 it does not. Reaching the end by itself is not a skip.
    if (auto song = currentSong(); song && !fromPlayToEnd
                                   && song->playbackDuration() - currentPlaybackTime() >= 12.0)
        song->setSkipCount(song->skipCount() + 1);
    queue_->skipToNext();
    pauseIfRequestedAfterMoving();
}

void HybridPlayer::setPauseAfterCurrentSong(std::optional<bool> requested)
{
    // Without a value the request is toggled.
    pauseAfterCurrent_ = requested.value_or(!pauseAfterCurrent_);
}

void HybridPlayer::pauseIfRequestedAfterMoving()
{
    if (!pauseAfterCurrent_)
        return;
    // The request is used up by one move. It is carried out after the queue has moved, so the
    // player pauses on the new song, not on the one that ended.
    pauseAfterCurrent_ = false;
    pause();
}

void HybridPlayer::playSongs(const SongList& songs, const SongPtr& startingAt, bool shuffled)
{
    play(songs, shuffled, startingAt, std::nullopt, RepeatMode::off);
}

// Makes a new queue and starts it once the queue calls back. `startingWith` decides the start
// before `startingAt`; with neither, a plain list starts at index 0, while a shuffled one passes
// no index and leaves the choice to the queue.
void HybridPlayer::play(SongList songs, bool shuffled, const SongPtr& startingWith,
                        std::optional<std::int64_t> startingAt, RepeatMode repeatMode)
{
    // A deliberate start lets a song that failed before be reported again.
    reportedFailure_.clear();
    if (!Defaults::boolFor(DefaultsKey::stickyRepeat()))
        queue_->setRepeatMode(repeatMode);
    std::optional<std::int64_t> start;
    if (startingWith) {
        auto it = std::find_if(songs.begin(), songs.end(), [&](const SongPtr& s) { return s->isEqual(startingWith.get()); });
        if (it == songs.end()) {
            // A start song missing from the list goes to its front: A, B with start song C becomes
            // C, A, B, started at 0.
            songs.insert(songs.begin(), startingWith);
            start = 0;
        } else {
            start = it - songs.begin();
        }
    } else if (startingAt) {
        start = startingAt;
    } else if (!shuffled) {
        start = 0;
    }
    std::weak_ptr<HybridPlayer> weak = weak_from_this();
    queue_->setNewQueue(songs, start, shuffled, false, [weak] {
        if (auto self = weak.lock()) {
            self->pendingTimeRestore_.reset();
            self->startPlayback();
        }
    });
}

// Leaves out the songs marked to be skipped when shuffling. A `startWith` that is marked is still
// played, because play() puts a missing start song at the front.
void HybridPlayer::shufflePlayAll(const SongPtr& startWith, bool)
{
    SongList songs;
    if (auto library = library_.lock())
        for (const SongPtr& song : library->lookups().cachedDatabaseSongs(false))
            if (!song->skipWhenShuffling())
                songs.push_back(song);
    play(songs, true, startWith, std::nullopt, startWith ? RepeatMode::all : RepeatMode::off);
}

// MARK: Following the queue

PlaybackEngine::Item HybridPlayer::itemFor(const SongPtr& song, double startSeconds) const
{
    PlaybackEngine::Item item;
    const QUrl url = song->assetUrl();
    // The canonical path resolves symbolic links but is empty for a file that does not exist. The
    // plain path is then used, so the engine still gets a name to fail on.
    item.path = url.isLocalFile() ? QFileInfo(url.toLocalFile()).canonicalFilePath() : QString();
    if (item.path.isEmpty())
        item.path = url.toLocalFile();
    item.startSeconds = startSeconds;
    // Stored on ReplayGain's scale (−18 LUFS); played to the player's −14 LUFS.
    const std::optional<float> stored = usableNormalizationGain(song->normalizationGainDb());
    // Checked twice, as stored and again after the conversion to the player's scale, because the
    // conversion moves the value. If either is unusable, the song plays at 0 dB.
    item.normalizationGainDb = stored ? usableNormalizationGain(TagValues::playbackGain(*stored)).value_or(0.0f) : 0.0f;
    item.applyGaplessTrim = !Defaults::boolFor(PlaybackDefaults::disableGaplessTrim());
    return item;
}

// Replaces the whole window: the current song from `startSeconds`, the next from its beginning.
// The old tokens are forgotten first, so none of them can be taken for one of the new items.
void HybridPlayer::rebuildItems(double startSeconds)
{
    itemSongs_.clear();
    currentToken_.reset();
    nextToken_.reset();
    const SongPtr current = currentSong();
    if (!current) {
        engine_.clear();
        return;
    }
    std::vector<PlaybackEngine::Item> items{itemFor(current, startSeconds)};
    const SongPtr next = nextSong();
    if (next)
        items.push_back(itemFor(next, 0));
    const auto tokens = engine_.replaceItems(std::move(items));
    // Tokens come back in the order of the items: the first is the current song's, a second exists
    // only when there is a next song.
    currentToken_ = tokens[0];
    itemSongs_[tokens[0]] = current;
    if (tokens.size() > 1) {
        nextToken_ = tokens[1];
        itemSongs_[tokens[1]] = next;
    }
}

// Expects nextToken_ to be empty, as its callers check; otherwise the engine would hold two items
// after the current one and only the later would be known here.
void HybridPlayer::appendNextItem()
{
    const SongPtr next = nextSong();
    if (!next)
        return;
    const std::int64_t token = engine_.appendItem(itemFor(next, 0));
    nextToken_ = token;
    itemSongs_[token] = next;
}

// Follows the queue to its new song in one of three ways: keep the engine's items when it got
// there first, rebuild them for a song chosen otherwise, or stop when the queue has no current
// song.
void HybridPlayer::currentSongChanged()
{
    const SongPtr song = currentSong();
    if (didAlreadyAdvance_) {
        // The engine is already playing this song: keep its items and line up the one after it.
        didAlreadyAdvance_ = false;
        // The token is checked because queueChanged() may have lined up the next song already.
        if (song && !nextToken_)
            appendNextItem();
    } else if (song) {
        rebuildItems(pendingRestoreFor(song));
    } else {
        finalizeLoudnessMeasurement();
        stop();
    }
    // A stopped player that has a song again counts as paused, ready to be played.
    if (state_ == PlaybackState::stopped && song)
        setState(PlaybackState::paused);
    updateLoudnessNormalization();
}

void HybridPlayer::updateLoudnessNormalization()
{
    // With normalisation off, a running measurement is thrown away without being evaluated.
    if (!Defaults::boolFor(DefaultsKey::isSoundCheckEnabled())) {
        songBeingAnalyzed_.reset();
        engine_.setMeasuredItem(std::nullopt);
        return;
    }
    // The previous song's measurement is closed first, because the reset below wipes the meter it
    // is read from.
    finalizeLoudnessMeasurement();
    const SongPtr song = currentSong();
    if (!song || usableNormalizationGain(song->normalizationGainDb()) || !currentToken_)
        return;
    // A song without a stored gain is measured while it plays.
    songBeingAnalyzed_ = song;
    // The meter is reset before the token is set, since from then on the decoded audio of that
    // item feeds it.
    engine_.loudnessMeter().reset(static_cast<float>(engine_.format().sampleRate), engine_.format().channels);
    engine_.setMeasuredItem(currentToken_);
}

// Ends the running measurement and, when it covers enough of the song, keeps the gain on the song,
// in the library's mirror and, if wanted, in the file. Without a measured song it only stops the
// feeding.
void HybridPlayer::finalizeLoudnessMeasurement()
{
    const SongPtr song = std::move(songBeingAnalyzed_);
    songBeingAnalyzed_.reset();
    engine_.setMeasuredItem(std::nullopt);
    if (!song)
        return;
    const LoudnessMeter& meter = engine_.loudnessMeter();
    const std::int64_t frames = meter.measuredFrameCount();
    const auto gain = meter.normalizationGain();
    if (frames < LoudnessMeter::minimumFrames || !gain)
        return;
    // Only a song heard (almost) whole keeps its measure.
    const auto expected = static_cast<std::int64_t>(double(meter.currentSampleRate()) * song->playbackDuration());
    // At 44100 Hz a song of 200 seconds should give 8,820,000 frames, so at least 8,379,000 (190
    // seconds) must have been measured. This rejects songs that were sought in, left early or
    // measured from the middle. A song of unknown length (0) has only the minimum above to pass.
    if (expected > 0 && frames < static_cast<std::int64_t>(double(expected) * 0.95))
        return;
    // The meter's gain is the way to the player's −14 LUFS; the song keeps it on ReplayGain's scale.
    const float stored = TagValues::storedGain(*gain);
    song->setNormalizationGainDb(stored);
    // A system library item keeps its gain on the song object only; it is neither mirrored nor
    // written to its file.
    if (song->isSystemLibraryItem())
        return;
    if (auto library = library_.lock())
        library->mirror().mirrorUpsertAsync({song});
    if (const auto loudness = meter.integratedLoudness();
        loudness && metadataWriter_ && Defaults::boolFor(PlaybackDefaults::writeMeasuredGainToFiles()))
        writeNormalizationToFile(song, stored, TagValues::replayGainTags(*loudness, meter.peak()));
}

void HybridPlayer::writeNormalizationToFile(const SongPtr& song, float gainDb, const QVariantMap& fileTags)
{
    // Rewritten on the tag writer's queue, never on the audio path; the file is replaced in one step,
    // so the decoder keeps reading what it opened. The song keeps its gain, which the peak may hold back;
    // the file gets the loudness as other players read it.
    const Metadata::Item item{Metadata::Field::of(Metadata::Key::normalizationGainDb), QString::number(gainDb)};
    // The answer may come after the player is gone, hence the weak pointer. A failed write is
    // announced for each song and does not take back the gain kept above.
    std::weak_ptr<HybridPlayer> weak = weak_from_this();
    MetadataSongWriter(library_.lock(), metadataWriter_).write({item}, {song}, [weak](std::vector<SongWriteFailure> failures) {
        auto self = weak.lock();
        if (!self)
            return;
        for (const SongWriteFailure& failure : failures)
            self->events_->gainWriteFailed(failure.song, failure.code);
    }, fileTags);
}

void HybridPlayer::queueChanged()
{
    // An edit that changed what follows the current song: line up the new next song, in place of
    // the old one while its decoding has not begun, else by starting again where the song is.
    if (!currentToken_ || !currentSong())
        return;
    const SongPtr next = nextSong();
    const SongPtr queued = nextToken_ ? itemSongs_[*nextToken_] : nullptr;
    // Two missing songs count as equal. Edits further down the queue therefore leave the engine
    // alone.
    const bool same = (!next && !queued) || (next && queued && next->isEqual(queued.get()));
    if (same)
        return;
    if (!nextToken_) {
        // Also when the output has just passed the current song's end and the player has not yet
        // followed: the new song is heard next instead of the current one starting over.
        if (engine_.currentToken() == currentToken_ || engine_.lastHeardToken() == currentToken_
            || engine_.pendingItemCount() > 0) {
            appendNextItem();
            return;
        }
    } else if (!next) {
        // Refused once the item's decoding has begun; control then falls through to the rebuild at
        // the end.
        if (engine_.removePendingItem(*nextToken_)) {
            itemSongs_.erase(*nextToken_);
            nextToken_.reset();
            return;
        }
    } else if (auto token = engine_.replacePendingItem(*nextToken_, itemFor(next, 0))) {
        // The replacement has a token of its own, so the old entry goes and the new one is
        // recorded; the current item plays on undisturbed.
        itemSongs_.erase(*nextToken_);
        nextToken_ = *token;
        itemSongs_[*token] = next;
        return;
    }
    // The last resort, for instance when audio of the old next song is already decoded. A song
    // heard up to 83.2 seconds is requested again from there with the right follower, and the
    // engine is put back to paused or running to match the player's state.
    const bool paused = state_ != PlaybackState::playing;
    rebuildItems(currentPlaybackTime());
    engine_.setPaused(paused);
}

// The remembered position stays while its song is current and neither played nor sought: the queue
// may announce the same song again as it finishes restoring, and that must not start it over.
double HybridPlayer::pendingRestoreFor(const SongPtr& song)
{
    if (!pendingTimeRestore_)
        return 0.0;
    const PendingRestore& pending = *pendingTimeRestore_;
    // A position tied to a song object matches that very object; one known only by identifier
    // matches by text. The first other song discards it for good, so coming back to the right song
    // later starts at 0.
    const bool same = song && (pending.song ? pending.song == song : song->identifier() == pending.identifier);
    if (!same) {
        pendingTimeRestore_.reset();
        return 0.0;
    }
    return pending.seconds;
}

// Takes the engine's news and applies it to the queue. A lost output is dealt with alone, and the
// engine's events are not fetched in that round.
void HybridPlayer::poll()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (engine_.takeOutputDevicesChanged())
        announceDevicesIfChanged();
    if (engine_.outputFailed()) {
        outputLost();
        return;
    }
    const PlaybackEngine::Events events = engine_.poll();
    // Failures come before the advance, because they can change or clear the tokens compared
    // below.
    for (const auto& failure : events.failures)
        handleFailure(failure);
    if (events.advancedTo)
        currentItemChanged(*events.advancedTo);
    // The engine also reports the first frame of a current item that has just been started, so
    // only the next item's token means a join. With 7 current and 8 next, hearing 8 reports song 7
    // as played to its end, makes 8 current and leaves the next place empty for
    // currentSongChanged() to fill.
    if (events.advancedTo && nextToken_ && *events.advancedTo == *nextToken_) {
        if (auto song = itemSongs_[*currentToken_])
            events_->itemPlayedToEnd(song);
        itemSongs_.erase(*currentToken_);
        currentToken_ = nextToken_;
        nextToken_.reset();
        // Set before the queue moves, so that the change it announces keeps the running items
        // instead of restarting the song.
        didAlreadyAdvance_ = true;
        queue_->skipToNext();
        pauseIfRequestedAfterMoving();
    } else if (events.reachedEnd && currentToken_) {
        if (auto song = itemSongs_[*currentToken_])
            events_->itemPlayedToEnd(song);
        // Nothing was lined up behind this item, so the flag stays unset and the queue's next song
        // gets a freshly built window. Passing true keeps the move from counting as a skip.
        currentToken_.reset();
        skipToNext(true);
    }
}

void HybridPlayer::handleFailure(const PlaybackEngine::Failure& failure)
{
    const SongPtr song = itemSongs_[failure.token];
    // A song that failed as the next item fails again when it becomes current: tell the user once.
    const QString id = song ? song->identifier() : QString();
    // A song without an identifier cannot be recognised again, so its failures are reported each
    // time.
    if (id.isEmpty() || id != reportedFailure_) {
        lastError_ = failure.message;
        events_->itemFailed(song, failure.message);
    }
    reportedFailure_ = id;
    if (currentToken_ && failure.token == *currentToken_) {
        sendItemFailureSignal(failure);
        // The song being started cannot be played: go on with the next one.
        itemSongs_.erase(failure.token);
        // With a next item lined up the engine goes on to it by itself, so it is treated like a
        // join: the token moves up and the flag keeps the items. Without one, the cleared token
        // and unset flag lead to a rebuild for whatever song the queue offers.
        if (nextToken_) {
            currentToken_ = nextToken_;
            nextToken_.reset();
            didAlreadyAdvance_ = true;
        } else {
            currentToken_.reset();
        }
        queue_->skipToNext();
    } else if (nextToken_ && failure.token == *nextToken_) {
        // The current song plays on; only the lined-up item is forgotten.
        nextToken_.reset();
    }
}

void HybridPlayer::followTracker(const TrackerEvents& tracker)
{
    std::weak_ptr<HybridPlayer> weak = weak_from_this();
    QObject::connect(&tracker, &TrackerEvents::thresholdReached, events_.get(), [weak](const SongPtr& song) {
        if (auto self = weak.lock())
            self->thresholdReached(song);
    });
}

void HybridPlayer::thresholdReached(const SongPtr& song)
{
    if (!song)
        return;
    const QDateTime now = VeskKitCore::Clock::current().now();
    // With a library the play is recorded there and nowhere else, so it is not counted twice.
    // Without one, count and date are set on the song directly.
    if (const auto library = library_.lock()) {
        library->recordPlay(song, now);
        return;
    }
    song->setPlayCount(song->playCount() + 1);
    song->setDateLastPlayed(now);
}

// MARK: Time observers

int HybridPlayer::addPeriodicTimeObserver(double intervalSeconds, std::function<void(double)> block)
{
    return ticker_.add(intervalSeconds, std::move(block));
}

void HybridPlayer::removeTimeObserver(int token) { ticker_.remove(token); }

void HybridPlayer::fireTimeObservers() { ticker_.fireAll(); }

// MARK: Equaliser

const std::array<float, 8>& HybridPlayer::bandFrequencies() { return Equalizer::bandFrequencies; }

void HybridPlayer::loadEqualizerSettings()
{
    std::lock_guard lock(eqMutex_);
    if (auto stored = Defaults::arrayFor(PlaybackDefaults::equalizerCustomPreset())) {
        // One entry that is not a number rejects the whole list and leaves the gains as they were.
        // Text is refused by name because QVariant reports it as convertible to double. A list of
        // five sets bands 0 to 4; entries past the eighth are ignored.
        bool numeric = true;
        for (const QVariant& value : *stored)
            numeric = numeric && value.canConvert<double>() && value.typeId() != QMetaType::QString;
        if (numeric)
            for (int i = 0; i < std::min<int>(8, static_cast<int>(stored->size())); ++i)
                bandGains_[static_cast<std::size_t>(i)] = Equalizer::clampedBandGain(stored->at(i).toFloat());
    }
    if (auto preamp = Defaults::doubleFor(PlaybackDefaults::equalizerPreampDb()))
        preampDb_ = Equalizer::clampedPreamp(static_cast<float>(*preamp));
}

void HybridPlayer::storeEqualizerSettings()
{
    QVariantList gains;
    float preamp;
    {
        // Only the copy is made under the lock. Writing the defaults calls listeners at once on
        // the main thread, and the mutex must not be held while they run.
        std::lock_guard lock(eqMutex_);
        for (float g : bandGains_)
            gains.append(static_cast<double>(g));
        preamp = preampDb_;
    }
    Defaults::setArray(gains, PlaybackDefaults::equalizerCustomPreset());
    Defaults::setDouble(preamp, PlaybackDefaults::equalizerPreampDb());
}

// Hands the tap a new set of filters made from the gains, the preamp and the output's sample rate.
// It must run after a change to any of these, or the sound keeps the old curve.
void HybridPlayer::rebuildEQSnapshot()
{
    std::array<float, 8> gains;
    float preamp;
    {
        std::lock_guard lock(eqMutex_);
        gains = bandGains_;
        preamp = preampDb_;
    }
    auto& slot = engine_.tap().snapshots();
    slot.publish(EQSnapshot::build(gains, preamp, static_cast<float>(engine_.format().sampleRate), slot.version() + 1));
}

void HybridPlayer::setGain(float gainDb, int band, bool applyingPreset)
{
    if (band < 0 || band > 7)
        return;
    {
        std::lock_guard lock(eqMutex_);
        bandGains_[static_cast<std::size_t>(band)] = Equalizer::clampedBandGain(gainDb);
    }
    // While a preset is applied band by band the gains are heard but not stored, which spares a
    // write for each of its bands.
    if (!applyingPreset)
        storeEqualizerSettings();
    rebuildEQSnapshot();
}

float HybridPlayer::gain(int band) const
{
    if (band < 0 || band > 7)
        return 0;
    std::lock_guard lock(eqMutex_);
    return bandGains_[static_cast<std::size_t>(band)];
}

// Sets the eight bands to 0 dB and leaves the preamp as it is.
void HybridPlayer::resetBandGains()
{
    {
        std::lock_guard lock(eqMutex_);
        bandGains_.fill(0);
    }
    rebuildEQSnapshot();
    storeEqualizerSettings();
}

void HybridPlayer::setPreamp(float preampDb)
{
    {
        std::lock_guard lock(eqMutex_);
        preampDb_ = Equalizer::clampedPreamp(preampDb);
    }
    storeEqualizerSettings();
    rebuildEQSnapshot();
}

float HybridPlayer::preamp() const
{
    std::lock_guard lock(eqMutex_);
    return preampDb_;
}

void HybridPlayer::setEqualizerEnabled(bool enabled)
{
    Defaults::setBool(enabled, PlaybackDefaults::isEqualizerEnabled());
    // Set directly too, although the write above also reaches settingChanged(): the switch then
    // works even when that call has to wait for its turn.
    engine_.tap().setEqualizerEnabled(enabled);
}

bool HybridPlayer::isEqualizerEnabled() const { return Defaults::boolFor(PlaybackDefaults::isEqualizerEnabled()); }

void HybridPlayer::setSoundCheckEnabled(bool enabled)
{
    // This write is also what starts or drops the loudness measurement, through settingChanged();
    // the line below touches only the tap.
    Defaults::setBool(enabled, DefaultsKey::isSoundCheckEnabled());
    engine_.tap().setNormalizationEnabled(enabled);
}

void HybridPlayer::setVisualizerActive(bool active) { engine_.tap().visualizer().setActive(active); }

} // namespace Tolva
