/*
 * Publishes the player's state over D-Bus as an MPRIS player and turns the desktop's commands into
 * calls on the player and its queue. Queue and player signals lead to scheduleUpdate(), which
 * after a short quiet time runs performUpdate(): this refreshes the widget, starts the artwork
 * lookup for a new song and announces the properties. The getters read the player afresh at each
 * call; only the artwork is kept here. The player is held weakly, so once it is gone the getters
 * give neutral answers such as Stopped or position 0.
 */
#include "TolvaCore/Playback/Remote/NowPlayingCenter.h"

#include "TolvaCore/Playback/Actions/PlayActions.h"
#include "TolvaCore/Playback/Player/HybridPlayer.h"
#include "TolvaCore/Playback/Remote/NowPlayingArtwork.h"
#include "TolvaModel/Entities/Song.h"
#include "TolvaModel/Library/EntityStrings.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDBusObjectPath>

#include <algorithm>
#include <cmath>

namespace Tolva {

std::shared_ptr<NowPlayingCenter> NowPlayingCenter::create(std::weak_ptr<HybridPlayer> player, QDBusConnection connection)
{
    // Construction takes two steps because observe() needs weak_from_this(), which is empty until
    // a shared_ptr owns the object.
    auto center = std::make_shared<NowPlayingCenter>(Passkey{}, std::move(player));
    center->service_ = std::make_unique<Platform::MprisService>(*center, std::move(connection));
    center->widget_ = std::make_unique<WidgetBridge>(center->player_);
    // Commands the widget queued before the program ran.
    VeskKitCore::delay(0.1, [weak = std::weak_ptr<NowPlayingCenter>(center)] {
        if (auto self = weak.lock())
            self->widget_->executePendingCommands();
    });
    center->observe();
    return center;
}

NowPlayingCenter::~NowPlayingCenter()
{
    // The service holds a reference to this object as its player, so it goes first, while the
    // members its getters read still exist.
    service_.reset();
}

void NowPlayingCenter::observe()
{
    auto player = player_.lock();
    if (!player)
        return;
    std::weak_ptr<NowPlayingCenter> weak = weak_from_this();
    // Builds a handler for a signal. Only a change of the current item passes true, since that
    // alone restarts the playback time; mode and content changes leave it.
    auto schedule = [weak](bool reset) {
        return [weak, reset] {
            if (auto self = weak.lock())
                self->scheduleUpdate(reset);
        };
    };
    const QueueEvents& queue = player->queue().events();
    QObject::connect(&queue, &QueueEvents::currentItemChanged, &receiver_, schedule(true));
    QObject::connect(&queue, &QueueEvents::modesChanged, &receiver_, schedule(false));
    QObject::connect(&queue, &QueueEvents::contentsChanged, &receiver_, schedule(false));
    QObject::connect(&player->events(), &PlayerEvents::stateChanged, &receiver_, [weak] {
        if (auto self = weak.lock())
            self->scheduleUpdate(false);
    });
}

void NowPlayingCenter::scheduleUpdate(bool resetPlaybackTime)
{
    // A reset asked for anywhere in a burst is kept until the update runs, so a later call with
    // false does not cancel it.
    pendingReset_ = pendingReset_ || resetPlaybackTime;
    // Each call outdates the timers before it. Calls at 0, 0.03 and 0.06 s take tokens 1, 2 and 3;
    // the first two timers find a newer token and return, and the third updates at about 0.11 s.
    const std::uint64_t token = ++pendingUpdate_;
    VeskKitCore::delay(0.05, [weak = weak_from_this(), token] {
        auto self = weak.lock();
        if (!self || self->pendingUpdate_ != token)
            return;
        const bool reset = self->pendingReset_;
        self->pendingReset_ = false;
        self->performUpdate(reset);
    });
}

void NowPlayingCenter::performUpdate(bool resetPlaybackTime)
{
    auto player = player_.lock();
    const SongPtr song = player ? player->currentSong() : nullptr;
    if (player && widget_)
        widget_->update(song, player->state() == PlaybackState::playing);
    // The id is stored before the lookup starts, so further updates for the same song do not read
    // the file again. The old picture is dropped at once, so it is not shown for the new song.
    if (song && song->identifier() != artworkSongId_) {
        artworkSongId_ = song->identifier();
        artworkUrl_.reset();
        // A song that is not a local file gives an empty path, for which fileFor() answers none.
        const QString path = song->assetUrl().isLocalFile() ? song->assetUrl().toLocalFile() : QString();
        VeskKitCore::inBackground([weak = weak_from_this(), id = artworkSongId_, path] {
            auto url = NowPlayingArtwork::fileFor(path);
            VeskKitCore::onMainQueue([weak, id, url] {
                auto self = weak.lock();
                // A lookup that finishes after the song has changed again is discarded here;
                // otherwise a slow one could put the earlier song's picture on the present song.
                if (!self || self->artworkSongId_ != id || !url)
                    return;
                self->artworkUrl_ = url;
                // Metadata is announced a second time because the first announcement went out
                // before the picture was known.
                if (self->service_)
                    self->service_->propertiesChanged({QStringLiteral("Metadata")});
            });
        });
    }
    if (!service_)
        return;
    // The whole set is named whichever signal came, since a merged burst no longer tells what
    // changed.
    service_->propertiesChanged({QStringLiteral("PlaybackStatus"), QStringLiteral("Metadata"), QStringLiteral("LoopStatus"),
                                 QStringLiteral("Shuffle"), QStringLiteral("Volume"), QStringLiteral("CanGoNext"),
                                 QStringLiteral("CanGoPrevious"), QStringLiteral("CanPlay")});
    // MPRIS clients advance the position themselves and are not told of it by property changes, so
    // a jump back to the start needs the Seeked signal.
    if (resetPlaybackTime)
        service_->seeked(0);
}

QString NowPlayingCenter::trackId() const
{
    auto player = player_.lock();
    const SongPtr song = player ? player->currentSong() : nullptr;
    if (!song)
        return QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
    // D-Bus object paths allow only letters, digits, underscores and slashes. The hex digest fits
    // that for any identifier and stays the same for the same song, which setPosition() relies on.
    const QByteArray digest = QCryptographicHash::hash(song->identifier().toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("/org/tolva/track/") + QString::fromLatin1(digest);
}

QString NowPlayingCenter::playbackStatus() const
{
    auto player = player_.lock();
    if (!player || !player->currentSong())
        return QStringLiteral("Stopped");
    switch (player->state()) {
    case PlaybackState::playing: return QStringLiteral("Playing");
    case PlaybackState::stopped: return QStringLiteral("Stopped");
    // Every state other than playing and stopped is reported as paused, as MPRIS knows just these
    // three.
    default: return QStringLiteral("Paused");
    }
}

QVariantMap NowPlayingCenter::metadata() const
{
    auto player = player_.lock();
    const SongPtr song = player ? player->currentSong() : nullptr;
    QVariantMap map;
    // The track id is present even without a song, as the NoTrack path; a song without a title
    // also gets nothing beyond the id.
    map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(trackId())));
    if (!song || !song->title())
        return map;
    map.insert(QStringLiteral("xesam:title"), *song->title());
    // Falls back from the song's artist to the album artist, then to the text for an unknown one.
    // It is sent as a list because MPRIS defines the artist fields as lists of strings.
    const QString artist = song->artistName().value_or(song->albumArtistName().value_or(EntityStrings::unknownArtist()));
    map.insert(QStringLiteral("xesam:artist"), QStringList{artist});
    if (auto album = song->albumTitle())
        map.insert(QStringLiteral("xesam:album"), *album);
    if (auto albumArtist = song->albumArtistName())
        map.insert(QStringLiteral("xesam:albumArtist"), QStringList{*albumArtist});
    if (song->albumTrackNumber() > 0)
        map.insert(QStringLiteral("xesam:trackNumber"), song->albumTrackNumber());
    // Seconds become whole microseconds: 215.5 s is sent as 215500000.
    map.insert(QStringLiteral("mpris:length"), static_cast<qlonglong>(std::llround(song->playbackDuration() * 1e6)));
    map.insert(QStringLiteral("xesam:url"), song->assetUrl().toString());
    // Between a song change and the delayed update the stored picture still belongs to the song
    // before, so the ids must match.
    if (artworkUrl_ && song->identifier() == artworkSongId_)
        map.insert(QStringLiteral("mpris:artUrl"), artworkUrl_->toString());
    return map;
}

qint64 NowPlayingCenter::positionMicroseconds() const
{
    auto player = player_.lock();
    return player ? static_cast<qint64>(std::llround(player->currentPlaybackTime() * 1e6)) : 0;
}

double NowPlayingCenter::volume() const
{
    auto player = player_.lock();
    return player ? player->volume() : 1.0;
}

void NowPlayingCenter::setVolume(double volume)
{
    // A volume that is no number is refused, not taken for full volume and saved.
    if (!std::isfinite(volume))
        return;
    // Finite values outside the range are limited, so 1.4 becomes 1.0 and -0.2 becomes 0.0.
    if (auto player = player_.lock())
        player->setVolume(static_cast<float>(std::clamp(volume, 0.0, 1.0)));
    scheduleUpdate(false);
}

bool NowPlayingCenter::shuffle() const
{
    auto player = player_.lock();
    return player && player->queue().isShuffleEnabled();
}

void NowPlayingCenter::setShuffle(bool on)
{
    if (auto player = player_.lock())
        player->queue().setShuffleEnabled(on);
}

QString NowPlayingCenter::loopStatus() const
{
    auto player = player_.lock();
    switch (player ? player->queue().repeatMode() : RepeatMode::off) {
    case RepeatMode::one: return QStringLiteral("Track");
    case RepeatMode::all: return QStringLiteral("Playlist");
    case RepeatMode::off: break;
    }
    return QStringLiteral("None");
}

void NowPlayingCenter::setLoopStatus(const QString& status)
{
    auto player = player_.lock();
    if (!player)
        return;
    // Any other text leaves the repeat mode as it is.
    if (status == QLatin1String("Track"))
        player->queue().setRepeatMode(RepeatMode::one);
    else if (status == QLatin1String("Playlist"))
        player->queue().setRepeatMode(RepeatMode::all);
    else if (status == QLatin1String("None"))
        player->queue().setRepeatMode(RepeatMode::off);
}

bool NowPlayingCenter::canGoNext() const
{
    // The last song without repeat has nothing after it.
    auto player = player_.lock();
    return player && player->currentSong() && player->queue().nextSong();
}

// Needs only a current song, so it is true at the first song of the queue as well.
bool NowPlayingCenter::canGoPrevious() const { return canPlay(); }

bool NowPlayingCenter::canPlay() const
{
    auto player = player_.lock();
    return player && player->currentSong();
}

void NowPlayingCenter::play()
{
    if (auto player = player_.lock())
        player->play();
}

void NowPlayingCenter::pause()
{
    if (auto player = player_.lock())
        player->pause();
}

void NowPlayingCenter::playPause()
{
    if (auto player = player_.lock())
        PlayActions(player).playPauseToggle();
}

void NowPlayingCenter::stop()
{
    // Play afterwards starts the song from its beginning.
    if (auto player = player_.lock())
        player->stop();
    // Passing true makes the update announce position 0.
    scheduleUpdate(true);
}

void NowPlayingCenter::next()
{
    if (auto player = player_.lock())
        player->skipToNext(false);
}

void NowPlayingCenter::previous()
{
    if (auto player = player_.lock())
        PlayActions(player).previous();
}

void NowPlayingCenter::openUri(const QString& uri)
{
    const QUrl url(uri, QUrl::StrictMode);
    if (!openHandler_ || !url.isValid() || !url.isLocalFile()) {
        qCWarning(Log::playback) << "MPRIS OpenUri refused:" << uri.left(200);
        return;
    }
    // The list has the form of a command line: program name first, then "--", which by convention
    // ends the options, so the URI is taken as a file.
    openHandler_({QCoreApplication::applicationFilePath(), QStringLiteral("--"), uri});
}

void NowPlayingCenter::seekBy(qint64 offsetMicroseconds)
{
    auto player = player_.lock();
    if (!player || !player->currentSong())
        return;
    const double target = player->currentPlaybackTime() + double(offsetMicroseconds) / 1e6;
    // Seeking past the end acts as next: at 195 s of a 200 s song, +10 s gives 205 and skips. A
    // song without a known duration never skips this way. Seeking back before the start stops at
    // 0.
    if (target >= player->currentSong()->playbackDuration() && player->currentSong()->playbackDuration() > 0)
        return player->skipToNext(false);
    player->setCurrentPlaybackTime(std::max(target, 0.0));
    if (service_)
        service_->seeked(positionMicroseconds());
}

void NowPlayingCenter::setPosition(const QString& id, qint64 positionMicroseconds)
{
    auto player = player_.lock();
    // The id guards against a request made for a song that has since changed. Unlike in seekBy(),
    // a position outside the song is ignored, not limited; exactly the duration is still accepted.
    if (!player || !player->currentSong() || id != trackId() || positionMicroseconds < 0
        || double(positionMicroseconds) / 1e6 > player->currentSong()->playbackDuration())
        return;
    player->setCurrentPlaybackTime(double(positionMicroseconds) / 1e6);
    if (service_)
        service_->seeked(positionMicroseconds);
}

} // namespace Tolva
