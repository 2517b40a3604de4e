// The paths that hold the player to its queue while it plays: the gap heard between two items, the
// check of the item being heard against the queue, the lost output device, and their usage signals.
#include "TolvaCore/Playback/Player/HybridPlayer.h"

#include "TolvaCore/Foundation/AlertPresenting.h"
#include "TolvaCore/Foundation/CoreTelemetry.h"
#include "TolvaCore/Playback/PlaybackDefaults.h"
#include "TolvaCore/Playback/Player/PlaybackSignals.h"
#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Clock.h"
#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QFileInfo>

#include <algorithm>

namespace Tolva {

using VeskKitCore::Defaults;

namespace {

constexpr double checkDelaySeconds = 0.5;
// A failure less than four seconds after the one before it counts as recovering; a gap of exactly
// four seconds does not.
constexpr auto failureWindow = std::chrono::seconds(4);

// Gives songs a comparable file path, so that two song objects reaching one file through a
// symbolic link still match. canonicalFilePath() is empty for a file that doesn't exist, hence the
// fallback to the plain path; a null song gives an empty string.
QString resolvedPath(const SongPtr& song)
{
    if (!song)
        return {};
    const QString path = song->assetUrl().toLocalFile();
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

} // namespace

QMap<QString, QString> HybridPlayer::signalParameters() const
{
    return {{QStringLiteral("repeatMode"), rawValue(queue_->repeatMode())},
            {QStringLiteral("shuffle"), PlaybackSignals::flag(queue_->isShuffleEnabled())},
            {QStringLiteral("soundCheck"), PlaybackSignals::flag(Defaults::boolFor(DefaultsKey::isSoundCheckEnabled()))},
            {QStringLiteral("eq"), PlaybackSignals::flag(isEqualizerEnabled())}};
}

// Takes the token of the item now being heard and sets up two delayed checks. The gap check needs
// a different previous item, so the first item after a start or a lost output has none. The
// lambdas hold a weak pointer, so a pending check doesn't keep the player alive.
void HybridPlayer::currentItemChanged(std::int64_t item)
{
    const std::optional<std::int64_t> previous = std::exchange(lastObservedItem_, item);
    std::weak_ptr<HybridPlayer> weak = weak_from_this();
    // These checks are not merged as the reconciles are: each captures its own pair, so two quick
    // changes still measure both boundaries.
    if (previous && *previous != item)
        VeskKitCore::delay(checkDelaySeconds, [weak, from = *previous, item] {
            if (auto self = weak.lock())
                self->measureBoundaryGap(from, item);
        });
    scheduleReconcile();
}

void HybridPlayer::measureBoundaryGap(std::int64_t previousItem, std::int64_t newItem)
{
    // Measured on the output's frame clock: what the device played between the two items' audio.
    const auto before = engine_.itemSpan(previousItem);
    const auto after = engine_.itemSpan(newItem);
    // Leaves when either span is missing, the earlier item has no end frame, or the later one
    // starts at or before that end. Past this line the difference is positive and the divisor is
    // above zero.
    if (!before || !after || before->end == 0 || after->first <= before->end || engine_.format().sampleRate <= 0)
        return;
    // For example, an end at frame 441000 and a first frame at 463050 leave 22050 frames, which at
    // 44100 Hz is a gap of 0.5 s.
    const double gap = double(after->first - before->end) / engine_.format().sampleRate;
    if (gap <= PlaybackSignals::boundaryGapThreshold)
        return;
    auto parameters = signalParameters();
    parameters.insert(QStringLiteral("gap"), PlaybackSignals::boundaryGapBucket(gap));
    parameters.insert(QStringLiteral("trimmed"), PlaybackSignals::flag(before->trimmed));
    parameters.insert(QStringLiteral("route"), engine_.outputRoute());
    CoreTelemetry::signal(PlaybackSignals::boundaryGap(), parameters);
}

void HybridPlayer::scheduleReconcile()
{
    // Several changes in a row lead to one check, 0.5 s after the last.
    const std::uint64_t generation = ++reconcileGeneration_;
    std::weak_ptr<HybridPlayer> weak = weak_from_this();
    VeskKitCore::delay(checkDelaySeconds, [weak, generation] {
        // With changes at 0 s and 0.3 s, the callback at 0.5 s finds a newer generation and does
        // nothing; the one at 0.8 s runs the check.
        if (auto self = weak.lock(); self && self->reconcileGeneration_ == generation)
            self->reconcileItems();
    });
}

// Compares the file being heard with the queue's current song. If they differ, either the queue
// moves to what is heard, when that is its next song, or the engine's items are rebuilt from the
// queue.
void HybridPlayer::reconcileItems()
{
    // Makes a check that is still scheduled stale, so a direct call takes its place.
    ++reconcileGeneration_;
    if (state_ != PlaybackState::playing)
        return;
    const auto heard = engine_.currentToken();
    const auto known = heard ? itemSongs_.find(*heard) : itemSongs_.end();
    // An item with no known song can't be compared with the queue, so nothing is changed.
    if (known == itemSongs_.end() || !known->second)
        return;
    const QString itemPath = resolvedPath(known->second);
    if (const SongPtr current = currentSong(); current && resolvedPath(current) == itemPath)
        return; // in step
    const SongPtr next = nextSong();
    const bool caughtUp = next && resolvedPath(next) == itemPath;
    // Whether the window's first two items play one file, and how many items it holds.
    std::vector<QString> windowPaths;
    for (const auto& token : {currentToken_, nextToken_})
        if (token)
            if (auto it = itemSongs_.find(*token); it != itemSongs_.end())
                windowPaths.push_back(resolvedPath(it->second));
    // The signal is gathered and sent before the repair, because both branches change the queue or
    // the items it describes.
    auto parameters = signalParameters();
    parameters.insert(QStringLiteral("branch"), caughtUp ? QStringLiteral("caughtUp") : QStringLiteral("rebuilt"));
    parameters.insert(QStringLiteral("shufflingAll"), PlaybackSignals::flag(queue_->isShufflingWholeLibrary()));
    parameters.insert(QStringLiteral("nextItemDup"),
                      PlaybackSignals::flag(windowPaths.size() >= 2 && windowPaths[0] == windowPaths[1]));
    parameters.insert(QStringLiteral("itemCount"), QString::number(itemSongs_.size()));
    CoreTelemetry::signal(PlaybackSignals::reconcile(), parameters);
    if (caughtUp) {
        // The output already plays the next song: move the queue to it and keep the item.
        currentToken_ = *heard;
        // The item just became the current one; leaving it here too would give one token both
        // roles.
        if (nextToken_ == heard)
            nextToken_.reset();
        // The tokens and this flag are set before the queue moves, so whatever reacts to the move
        // finds them matching the item being heard.
        didAlreadyAdvance_ = true;
        queue_->skipToNext();
        return;
    }
    // Starts from zero because the position being heard belongs to a different file.
    rebuildItems(0);
}

void HybridPlayer::sendItemFailureSignal(const PlaybackEngine::Failure& failure)
{
    const auto now = VeskKitCore::Clock::current().monotonicNow();
    const bool recovering = lastItemFailure_ && now - *lastItemFailure_ < failureWindow;
    // Stored on each failure, so the window slides: failures at 0, 3 and 6 s make both later ones
    // recovering, though the last is 6 s after the first.
    lastItemFailure_ = now;
    auto parameters = signalParameters();
    parameters.insert(QStringLiteral("route"), engine_.outputRoute());
    parameters.insert(QStringLiteral("recovering"), PlaybackSignals::flag(recovering));
    parameters.insert(QStringLiteral("errorCode"), PlaybackSignals::decodeErrorCode(failure.code));
    CoreTelemetry::signal(PlaybackSignals::itemFailure(), parameters);
}

// Ends in one of two ways: an output reopens and the player waits there paused, with no alert, or
// none opens and the items are dropped, with the position kept for the next play.
void HybridPlayer::outputLost()
{
    const bool wasPlaying = state_ == PlaybackState::playing;
    CoreTelemetry::signal(PlaybackSignals::mediaServicesReset(),
                          {{QStringLiteral("wasPlaying"), PlaybackSignals::flag(wasPlaying)},
                           {QStringLiteral("route"), engine_.outputRoute()}});
    // Read before the output is reopened or the engine cleared, since both outcomes may need it
    // afterwards.
    const double position = currentPlaybackTime();
    try {
        // The default device takes over, paused: music for headphones must not go on from the speakers.
        // The same format keeps what was decoded, so a press of play goes on from the very frame.
        const bool kept = engine_.reopenOutput();
        rebuildEQSnapshot();
        if (!kept && currentSong())
            rebuildItems(position);
        engine_.setPaused(true);
        // A player that was stopped or paused keeps that state.
        if (wasPlaying)
            setState(PlaybackState::paused);
        return;
    } catch (const Platform::AudioOutputError& error) {
        lastError_ = error.message();
    }
    // No device: pause where the song was; the next play tries again from there.
    engine_.setPaused(true);
    engine_.clear();
    // The engine has just dropped its items, so the tokens and their songs go with them; resetting
    // the last heard item also stops a gap being measured across the outage.
    itemSongs_.clear();
    currentToken_.reset();
    nextToken_.reset();
    lastObservedItem_.reset();
    if (const SongPtr song = currentSong())
        pendingTimeRestore_ = PendingRestore{song, position};
    if (state_ != PlaybackState::stopped)
        setState(PlaybackState::paused);
    events_->outputLost(lastError_);
    // The event above goes out in either case, but the alert is kept for music that was actually
    // interrupted.
    if (wasPlaying)
        presentAlert(
            alerts_.get(),
            {VeskKitCore::localizedString(QStringLiteral("OutputLost.Title"), QStringLiteral("Playback")),
             VeskKitCore::localizedString(QStringLiteral("OutputLost.Message"), QStringLiteral("Playback")).arg(lastError_),
             {{VeskKitCore::localizedString(QStringLiteral("Got it")), AlertDescription::Button::Style::cancel, {}}}});
}

std::vector<Platform::AudioDevice> HybridPlayer::outputDevices()
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Refreshes the list that announceDevicesIfChanged() compares with, so the next change is
    // judged against what this caller was given.
    knownDevices_ = engine_.outputDevices();
    return knownDevices_;
}

QString HybridPlayer::outputDeviceName()
{
    if (!engine_.hasOutput())
        return {};
    // Asks the audio system only when no list has been read yet; otherwise the last one serves.
    if (knownDevices_.empty())
        knownDevices_ = engine_.outputDevices();
    const QString opened = engine_.openedOutputDevice();
    const auto found = std::find_if(knownDevices_.begin(), knownDevices_.end(),
                                    [&opened](const Platform::AudioDevice& device) { return device.id == opened; });
    if (found != knownDevices_.end() && !found->name.isEmpty())
        return found->name;
    // Reached when the opened device isn't listed or has no name: its id stands in, or the route
    // when the id is empty.
    return opened.isEmpty() ? engine_.outputRoute() : opened;
}

// Expects the engine to have been given the wanted device already. An AudioOutputError passes
// through to the caller, before the items are rebuilt or the pause state is applied.
void HybridPlayer::switchOutput()
{
    const bool paused = state_ != PlaybackState::playing;
    const double position = currentPlaybackTime();
    const bool kept = engine_.reopenOutput();
    rebuildEQSnapshot();
    if (!kept && currentSong())
        rebuildItems(position);
    engine_.setPaused(paused);
}

void HybridPlayer::setOutputDevice(const QString& id)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const QString before = engine_.outputDevice();
    // The same id still goes on when the output is open on another device, so choosing it again
    // moves playback back to it.
    if (id == before && (!engine_.hasOutput() || engine_.openedOutputDevice() == id))
        return;
    engine_.setOutputDevice(id);
    if (engine_.hasOutput()) {
        try {
            switchOutput();
        } catch (const Platform::AudioOutputError&) {
            // Puts the former choice back and reopens it, so that a failed switch leaves the
            // player on the device it had.
            engine_.setOutputDevice(before);
            try {
                switchOutput();
            } catch (const Platform::AudioOutputError&) {
                outputLost(); // neither opens: paused where it was, as when a device goes away
            }
            // Rethrows the first error, from the requested device, even if reopening the former
            // one failed as well.
            throw;
        }
    }
    // Reached after a successful switch or with no output open, so a device that failed to open
    // isn't remembered. An empty id, the default device, is stored as no value.
    Defaults::setString(id.isEmpty() ? std::nullopt : std::optional<QString>(id), PlaybackDefaults::outputDevice());
    events_->outputDevicesChanged();
}

void HybridPlayer::announceDevicesIfChanged()
{
    std::vector<Platform::AudioDevice> devices = engine_.outputDevices();
    // The comparison takes in order as well as content, and a first reading that finds devices
    // counts as a change from the empty list.
    if (devices == knownDevices_)
        return;
    // Stored before the event, so a receiver asking for the device name gets it from the new list.
    knownDevices_ = std::move(devices);
    events_->outputDevicesChanged();
}

} // namespace Tolva
