/*
 * Forwards the car's playback calls to a player and a likes object that it does not own. Each
 * direct call locks its weak pointer for just that call, which keeps the target alive until the
 * call is done; once the target is gone, reads give a neutral answer and commands do nothing. The
 * remaining commands go through actions_ instead.
 */
#include "Tolva/Car/CarPlayerPlayback.h"

#include "TolvaCore/Foundation/LibraryActions.h"
#include "TolvaCore/Playback/Player/HybridPlayer.h"
#include "TolvaCore/Playback/Queue/Queue.h"

#include "TolvaModel/Entities/Playlist.h"

namespace Tolva::Car {

SongPtr CarPlayerPlayback::currentSong() const
{
    auto player = player_.lock();
    return player ? player->currentSong() : nullptr;
}

bool CarPlayerPlayback::isPlaying() const
{
    auto player = player_.lock();
    return player && player->state() == PlaybackState::playing;
}

// The pointer is borrowed: nothing here keeps the player alive after the return. It is null once
// the player is gone, so callers check it before connecting.
PlayerEvents* CarPlayerPlayback::events() const
{
    auto player = player_.lock();
    return player ? &player->events() : nullptr;
}

// Borrowed and nullable in the same way as events().
QueueEvents* CarPlayerPlayback::queueEvents() const
{
    auto player = player_.lock();
    return player ? &player->queue().events() : nullptr;
}

// Without a player the mode reads as off, so callers need no separate case for it.
RepeatMode CarPlayerPlayback::repeatMode() const
{
    auto player = player_.lock();
    return player ? player->queue().repeatMode() : RepeatMode::off;
}

void CarPlayerPlayback::setRepeatMode(RepeatMode mode)
{
    if (auto player = player_.lock())
        player->queue().setRepeatMode(mode);
}

bool CarPlayerPlayback::isShuffleEnabled() const
{
    auto player = player_.lock();
    return player && player->queue().isShuffleEnabled();
}

void CarPlayerPlayback::setShuffleEnabled(bool enabled)
{
    if (auto player = player_.lock())
        player->queue().setShuffleEnabled(enabled);
}

// Depends on the likes object alone and works without a player. The song is passed as a list of
// one.
void CarPlayerPlayback::setFavorite(const SongPtr& song, bool favorite)
{
    if (const auto likes = likes_.lock())
        likes->setFavorite(favorite, {song});
}

void CarPlayerPlayback::play()
{
    if (auto player = player_.lock())
        player->play();
}

// Goes through actions_ and not straight to the player, unlike play() and skipToNext().
void CarPlayerPlayback::togglePlayPause() { actions_.playPauseToggle(); }

void CarPlayerPlayback::skipToNext()
{
    if (auto player = player_.lock())
        player->skipToNext();
}

void CarPlayerPlayback::skipToPrevious() { actions_.previous(); }

void CarPlayerPlayback::shufflePlayAll(const SongPtr& startWith)
{
    if (auto player = player_.lock())
        player->shufflePlayAll(startWith, false);
}

void CarPlayerPlayback::playArtist(const ArtistPtr& artist, std::optional<std::int64_t> startingAt)
{
    actions_.playArtist(artist, false, startingAt);
}

void CarPlayerPlayback::playAlbum(const AlbumPtr& album, std::optional<std::int64_t> startingAt, bool skippingPrompt)
{
    actions_.playAlbum(album, startingAt, skippingPrompt);
}

void CarPlayerPlayback::continueAlbum(const AlbumPtr& album) { actions_.continueAlbum(album, false); }

void CarPlayerPlayback::playPlaylist(const PlaylistPtr& playlist, bool shuffled, std::optional<std::int64_t> startingAt)
{
    actions_.playPlaylist(playlist, shuffled, startingAt);
}

} // namespace Tolva::Car
