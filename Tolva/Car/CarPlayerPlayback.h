/*
 * Declares the playback implementation that reaches the player in two ways: directly through
 * player_, and through actions_, which is built on the same player. Both likes and player are held
 * weakly, so the car screen does not prolong their lives.
 */
#pragma once

#include "Tolva/Car/CarServices.h"

#include "TolvaCore/Playback/Actions/PlayActions.h"

#include <memory>

namespace Tolva {
class HybridPlayer;
class LibraryActions;
}

namespace Tolva::Car {

// The car's plays on the program's own player, through play actions pinned to it. GUI thread.
class CarPlayerPlayback final : public CarPlayback {
public:
    // player is copied into player_ first and moved into actions_ last. Members are initialised in
    // the order of their declaration, so actions_ has to stay declared after player_; otherwise
    // player_ would be copied from an emptied pointer.
    CarPlayerPlayback(std::weak_ptr<HybridPlayer> player, std::weak_ptr<LibraryActions> likes)
        : player_(player), likes_(std::move(likes)), actions_(std::move(player))
    {
    }

    SongPtr currentSong() const override;
    bool isPlaying() const override;
    PlayerEvents* events() const override;
    QueueEvents* queueEvents() const override;
    RepeatMode repeatMode() const override;
    void setRepeatMode(RepeatMode mode) override;
    bool isShuffleEnabled() const override;
    void setShuffleEnabled(bool enabled) override;
    void setFavorite(const SongPtr& song, bool favorite) override;
    void play() override;
    void togglePlayPause() override;
    void skipToNext() override;
    void skipToPrevious() override;
    void shufflePlayAll(const SongPtr& startWith) override;
    void playArtist(const ArtistPtr& artist, std::optional<std::int64_t> startingAt) override;
    void playAlbum(const AlbumPtr& album, std::optional<std::int64_t> startingAt, bool skippingPrompt) override;
    void continueAlbum(const AlbumPtr& album) override;
    void playPlaylist(const PlaylistPtr& playlist, bool shuffled, std::optional<std::int64_t> startingAt) override;

private:
    // Locked anew for each use; a locked pointer must not be kept as a member, or the player could
    // not be destroyed.
    std::weak_ptr<HybridPlayer> player_;
    std::weak_ptr<LibraryActions> likes_;
    mutable PlayActions actions_;
};

} // namespace Tolva::Car
