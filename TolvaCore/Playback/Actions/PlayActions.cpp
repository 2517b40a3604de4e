/*
 * Carries out play commands by locking the weakly held player for the length of one call and then
 * driving it or its queue. Commands that start a fresh list go through the player's play or
 * shufflePlayAll, while those that add to the list go to the queue. Album playback can branch:
 * playAlbum either starts at once or presents a sheet whose buttons later lead to continueAlbum or
 * playAlbumFromStart. continueAlbum rebuilds the queue around the current song instead of calling
 * play on the player.
 */
#include "TolvaCore/Playback/Actions/PlayActions.h"

#include "TolvaCore/Foundation/AlertPresenting.h"
#include "TolvaCore/Playback/PlaybackDefaults.h"
#include "TolvaCore/Playback/Player/HybridPlayer.h"
#include "TolvaCore/Playlists/ArchivablePlaylist.h"
#include "TolvaCore/Playlists/SmartPlaylist.h"
#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace Tolva {

using VeskKitCore::Defaults;
using VeskKitCore::localizedString;

std::shared_ptr<HybridPlayer> PlayActions::player() const
{
    // The strong pointer returned keeps the player alive until the command ends, so callers hold
    // on to it and test it once.
    return player_.lock();
}

void PlayActions::playPauseToggle()
{
    auto p = player();
    if (!p)
        return;
    // From stopped one press plays: shuffling all starts playback by itself.
    if (p->state() == PlaybackState::stopped)
        return p->shufflePlayAll(nullptr, false);
    p->state() == PlaybackState::playing ? p->pause() : p->play();
}

void PlayActions::previous()
{
    // A position of 3.9 s truncates to 3 and goes to the previous song; 4.0 s restarts this one.
    if (auto p = player())
        std::trunc(p->currentPlaybackTime()) < 4 ? p->skipToPrevious() : p->seekToStart();
}

void PlayActions::play(const SongList& songs, PlayWhen when, bool shuffled)
{
    auto p = player();
    if (!p)
        return;
    if (when == PlayWhen::now)
        return p->play(songs, shuffled, nullptr, std::nullopt, RepeatMode::off);
    SongList ordered = songs;
    // The queue's add is given no shuffle flag, unlike the player's play above, so the order is
    // settled here, on a copy because the caller's list is const.
    if (shuffled)
        std::shuffle(ordered.begin(), ordered.end(), std::mt19937_64{std::random_device{}()});
    p->queue().add(ordered, when == PlayWhen::next);
}

void PlayActions::playNext(const SongList& songs)
{
    if (auto p = player())
        p->queue().add(songs, true);
}

void PlayActions::playLater(const SongList& songs)
{
    if (auto p = player())
        p->queue().add(songs, false);
}

void PlayActions::shuffleLibrary(const SongPtr& startWith)
{
    // Without a song nothing happens, whereas playPauseToggle passes null on purpose to shuffle
    // from no particular song.
    if (auto p = player(); p && startWith)
        p->shufflePlayAll(startWith, false);
}

void PlayActions::playChosen(const SongPtr& song)
{
    auto p = player();
    if (!p || !song)
        return;
    if (p->queue().remainingCount() > 0) {
        p->queue().add({song}, true, true);
        p->skipToNext(false);
    } else {
        p->shufflePlayAll(song, false);
    }
    // Read after either branch has run, so play() is called only if that branch left the player
    // not playing.
    if (p->state() != PlaybackState::playing)
        p->play();
}

void PlayActions::playArtist(const ArtistPtr& artist, bool shuffled, std::optional<std::int64_t> startingAt)
{
    auto p = player();
    if (!p || !artist)
        return;
    const AlbumList albums = artist->albums();
    // A lone album played in order is handed to playAlbum with the prompt allowed, so the user may
    // be asked whether to continue it.
    if (!shuffled && albums.size() == 1)
        return playAlbum(albums.front(), startingAt, false);
    p->play(artist->songs(), true, nullptr, startingAt, RepeatMode::all);
}

void PlayActions::playAlbumFromStart(const AlbumPtr& album, std::optional<std::int64_t> startingAt)
{
    // The album must not be null: playAlbum checks it and the sheet's button has just locked it.
    // Despite the name, a given startingAt is passed on, so a chosen track is where playback
    // begins.
    if (auto p = player())
        p->play(album->songs(), false, nullptr, startingAt,
                Defaults::boolFor(PlaybackDefaults::playAlbumsOnRepeat()) ? RepeatMode::all : RepeatMode::off);
}

void PlayActions::playAlbum(const AlbumPtr& album, std::optional<std::int64_t> startingAt, bool skippingPrompt)
{
    auto p = player();
    if (!p || !album)
        return;
    const SongPtr current = p->queue().currentSong();
    const SongList songs = album->songs();
    // With no current song the test stops before the lambda can dereference it.
    const bool playing = current && std::any_of(songs.begin(), songs.end(), [&](const SongPtr& s) {
                             return s->isEqual(current.get());
                         });
    // A given startingAt already says where to begin, so the question is put only when that is
    // absent and the current song belongs to the album.
    if (skippingPrompt || !current || startingAt || !playing)
        return playAlbumFromStart(album, startingAt);
    // Held weakly so that an open sheet does not keep the album alive; if it is gone when a button
    // is pressed, the button does nothing.
    std::weak_ptr<Album> weakAlbum = album;
    // The buttons are pressed after this call's actions are gone: each makes its own, over the alerts
    // held weakly, since the alerts hold the buttons.
    const auto later = [player = player_, alerts = std::weak_ptr<AlertPresenting>(alerts_)] { return PlayActions(player, alerts.lock()); };
    AlertDescription sheet;
    sheet.title = localizedString(QStringLiteral("Play album options title"), QStringLiteral("PlayerView"));
    sheet.buttons.push_back({localizedString(QStringLiteral("Continue Album"), QStringLiteral("PlayerView")),
                             AlertDescription::Button::Style::standard, [later, weakAlbum] {
                                 if (auto a = weakAlbum.lock())
                                     later().continueAlbum(a, false);
                             }});
    sheet.buttons.push_back({localizedString(QStringLiteral("Start From Beginning"), QStringLiteral("PlayerView")),
                             AlertDescription::Button::Style::standard, [later, weakAlbum] {
                                 if (auto a = weakAlbum.lock())
                                     later().playAlbumFromStart(a, std::nullopt);
                             }});
    sheet.buttons.push_back({localizedString(QStringLiteral("Cancel")), AlertDescription::Button::Style::cancel, {}});
    presentAlert(alerts_.get(), sheet);
}

void PlayActions::continueAlbum(const AlbumPtr& album, bool suppressingInfoAlert)
{
    auto p = player();
    if (!p || !album)
        return;
    Queue& queue = p->queue();
    const SongList songs = album->songs();
    // An album without songs only clears the queue, yet the info alert further down can still
    // follow.
    if (songs.empty()) {
        queue.clear(true);
    } else {
        // Raised for the whole rebuild and lowered after the change is announced; an early return
        // added in between would leave it set.
        queue.setSettingNewQueue(true);
        // Taken before the queue is cleared, because the search below needs it to find the song's
        // new place.
        const SongPtr current = queue.currentSong();
        queue.clear(false);
        queue.setOriginalRefs(queue.newRefs(songs));
        queue.setShuffleEnabled(false);
        std::int64_t position = 0;
        if (current) {
            queue.setTemporarilyBlockingSongChangeNotification(true);
            // Read after the new refs are set and shuffling is off, so the index found fits the
            // list now in use. If the current song is second of three, position becomes 1; if it
            // is not found, position stays 0.
            const auto& active = queue.active();
            for (std::size_t i = 0; i < active.size(); ++i)
                if (active[i]->identifier() == current->identifier()) {
                    position = static_cast<std::int64_t>(i);
                    break;
                }
        }
        queue.setCurrentIndex(position);
        queue.notifyQueueChanged(QueueChangeReason::newQueue);
        queue.setSettingNewQueue(false);
        // With sticky repeat on, the repeat mode already chosen is kept; otherwise continuing an
        // album repeats all.
        if (!Defaults::boolFor(DefaultsKey::stickyRepeat()))
            queue.setRepeatMode(RepeatMode::all);
    }
    const VeskKitCore::Defaults::Key shown{QStringLiteral("didShowContinueAlbumInfoAlert")};
    // Suppressing returns before the flag is stored, so a later call can still show the
    // explanation once.
    if (suppressingInfoAlert || Defaults::boolFor(shown))
        return;
    AlertDescription info;
    info.title = localizedString(QStringLiteral("Alert.ContinueAlbum.Title"), QStringLiteral("Library"));
    info.message = localizedString(QStringLiteral("Alert.ContinueAlbum.Message"), QStringLiteral("Library"));
    info.buttons.push_back({localizedString(QStringLiteral("Got it")), AlertDescription::Button::Style::cancel, {}});
    presentAlert(alerts_.get(), info);
    Defaults::setBool(true, shown);
}

void PlayActions::playPlaylist(const std::shared_ptr<CollectionEntity>& playlist, std::optional<bool> shuffled,
                               std::optional<std::int64_t> startingAt)
{
    auto p = player();
    if (!p || !playlist)
        return;
    bool shuffle = false;
    // An explicit choice wins over the playlist's own setting. A smart playlist without a defaults
    // key, or a collection of neither kind, plays in order.
    if (shuffled) {
        shuffle = *shuffled;
    } else if (auto smart = std::dynamic_pointer_cast<SmartPlaylist>(playlist)) {
        const auto key = smart->shuffleDefaultsKey();
        shuffle = key && Defaults::boolFor(*key);
    } else if (auto archivable = std::dynamic_pointer_cast<ArchivablePlaylist>(playlist)) {
        shuffle = archivable->playsShuffled();
    }
    // An empty list leaves what is queued and playing as it is.
    SongList songs = playlist->songs();
    if (songs.empty())
        return;
    p->play(std::move(songs), shuffle, nullptr, startingAt, RepeatMode::off);
}

} // namespace Tolva
