/*
 * Turns playback signals into reports to the service. A play goes through scrobble() into the
 * queue, whose append callback leads to submit(); that sends a batch and removes it from the queue
 * once the reply is ok. Sign-in, activation and a due retry also enter at submit(), so its check
 * of submitting_ keeps batches from overlapping. retryDelay_ and retryGeneration_ tie submit() to
 * scheduleRetry(): the first holds new plays back and gives the doubling, the second makes
 * outdated timers do nothing. Now-playing updates bypass the queue and are not retried.
 */
#include "TolvaCore/Scrobbling/Scrobbler.h"

#include "TolvaCore/Playback/Queue/QueueEvents.h"
#include "TolvaCore/Playback/Tracking/TrackerEvents.h"
#include "TolvaCore/Scrobbling/LastFmClient.h"
#include "TolvaCore/Scrobbling/ScrobbleQueue.h"

#include "TolvaModel/Entities/Song.h"
#include "VeskKitCore/Clock.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/MainScheduler.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <QPointer>

namespace Tolva::Scrobbling {
namespace {

struct Reported {
    QString title;
    QString artist;
    std::optional<QString> album;
};

// A song without a title, or without an artist and an album artist, is not reported.
std::optional<Reported> reported(const SongPtr& song)
{
    if (!song)
        return std::nullopt;
    const std::optional<QString> title = song->title();
    // The album artist steps in for a missing or empty artist: with artist "" and album artist
    // "Various", the play is reported under "Various".
    std::optional<QString> artist = song->artistName();
    if (!artist || artist->isEmpty())
        artist = song->albumArtistName();
    if (!title || title->isEmpty() || !artist || artist->isEmpty())
        return std::nullopt;
    return Reported{*title, *artist, song->albumTitle()};
}

// scrobble() compares this key with the one submit() built for lastScrobble_, so both must come
// from here or repeats are no longer recognised.
QString keyOf(const QString& title, const QString& artist)
{
    return title + QStringLiteral(" \u2014 ") + artist;
}

} // namespace

Scrobbler::Scrobbler(LastFmClient& client, ScrobbleQueue& queue, std::function<SongPtr()> currentSong, QObject* parent)
    : QObject(parent), client_(client), queue_(queue), currentSong_(std::move(currentSong))
{
    // A new session clears the backoff, so plays kept while signed out go at once instead of
    // waiting behind an old delay.
    connect(&client_, &LastFmClient::sessionChanged, this, [this] {
        if (client_.isAuthenticated()) {
            retryDelay_.reset();
            submit();
        }
    });
}

Scrobbler::~Scrobbler() = default;

void Scrobbler::startObserving()
{
    TOLVA_ASSERT_MAIN_THREAD();
    observing_ = true;
}

void Scrobbler::followPlays(const TrackerEvents& tracker)
{
    connect(&tracker, &TrackerEvents::thresholdReached, this, [this](const SongPtr& song) {
        // The flag is read when the signal arrives, so connecting may come before or after
        // startObserving().
        if (observing_)
            scrobble(song);
    });
}

void Scrobbler::followCurrentSong(const QueueEvents& queue)
{
    connect(&queue, &QueueEvents::currentItemChanged, this, [this] {
        if (isObserving() && currentSong_)
            updateNowPlaying(currentSong_());
    });
}

void Scrobbler::scrobble(const SongPtr& song)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const std::optional<Reported> play = reported(song);
    if (!play || !client_.isAuthenticated())
        return;
    const QString key = keyOf(play->title, play->artist);
    // A play with the title and artist of the last accepted batch's final play is dropped; the
    // album does not count.
    if (key == lastScrobble_)
        return;
    qCDebug(Log::scrobbling) << "Scrobbling" << key;
    // Taken now and stored with the play, so one sent hours later still carries the time it was
    // played.
    const qint64 timestamp = VeskKitCore::Clock::current().now().toSecsSinceEpoch();
    queue_.append({play->title, play->artist, play->album, timestamp}, [self = QPointer<Scrobbler>(this)](bool stored) {
        if (!self)
            return;
        if (!stored)
            qCWarning(Log::scrobbling) << "A play could not be kept; it is sent while the program runs";
        // While a retry waits, a new play waits with it rather than knock again at once.
        if (!self->retryDelay_)
            self->submit();
    });
}

void Scrobbler::updateNowPlaying(const SongPtr& song)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const std::optional<Reported> play = reported(song);
    if (!play || !client_.isAuthenticated())
        return;
    client_.send(nowPlayingParameters(play->title, play->artist, play->album), [](const ReplyReading& reading) {
        if (reading.kind != ReplyClass::ok)
            qCDebug(Log::scrobbling) << "Now playing not updated:" << reading.message;
    });
}

void Scrobbler::applicationActivated()
{
    TOLVA_ASSERT_MAIN_THREAD();
    client_.applicationActivated();
    submit();
}

void Scrobbler::submit()
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Returning here loses nothing: the plays stay queued, and the pending reply, a sign-in or the
    // end of the queue's loading leads back here.
    if (submitting_ || !client_.isAuthenticated() || !queue_.isLoaded())
        return;
    const std::vector<ScrobbleQueue::Entry> batch = queue_.storedBatch(batchLimit);
    if (batch.empty())
        return;
    // Set before send(), so a reply delivered during that call would still find the flag set and
    // clear it for good.
    submitting_ = true;
    ++retryGeneration_; // a submission now replaces a waiting retry
    std::vector<Scrobble> plays;
    std::vector<std::uint64_t> ids;
    for (const ScrobbleQueue::Entry& entry : batch) {
        plays.push_back(entry.scrobble);
        ids.push_back(entry.id);
    }
    const QString lastKey = keyOf(plays.back().songTitle, plays.back().artistName);
    // The ids are captured because plays may be appended while this batch is under way; only those
    // sent may be removed.
    client_.send(scrobbleParameters(plays), [self = QPointer<Scrobbler>(this), ids, lastKey, count = plays.size()](const ReplyReading& reading) {
        if (!self)
            return;
        self->submitting_ = false;
        switch (reading.kind) {
        case ReplyClass::ok:
            // Ignored plays were answered for too: they leave the queue with the rest.
            if (reading.ignoredCount > 0)
                qCDebug(Log::scrobbling) << "The service ignored" << reading.ignoredCount << "of" << count << "plays";
            // Removal comes before the next submit(), which would otherwise read the same plays
            // again. With 120 queued, batches of 50, 50 and 20 follow each other, then an empty
            // one ends the chain.
            self->queue_.remove(ids);
            self->lastScrobble_ = lastKey;
            self->retryDelay_.reset();
            self->submit();
            return;
        case ReplyClass::invalidSession:
            // Signed out by the client; the plays wait for the next sign-in.
            self->retryDelay_.reset();
            return;
        case ReplyClass::temporary:
        case ReplyClass::failed:
            qCDebug(Log::scrobbling) << "Scrobbles not accepted:" << reading.message;
            self->scheduleRetry();
            return;
        }
    });
}

void Scrobbler::scheduleRetry()
{
    // Repeated failures wait 60, 120, 240, 480, 960, 1920 and then 3600 seconds, since 3840 is
    // capped. The delay stays set while the retry itself is sent, which lets the next failure
    // double it.
    retryDelay_ = retryDelay_ ? std::min(*retryDelay_ * 2, longestRetry) : firstRetry;
    const std::uint64_t generation = ++retryGeneration_;
    VeskKitCore::MainScheduler::current().postAfter(*retryDelay_, [self = QPointer<Scrobbler>(this), generation] {
        if (self && self->retryGeneration_ == generation)
            self->submit();
    });
}

} // namespace Tolva::Scrobbling
