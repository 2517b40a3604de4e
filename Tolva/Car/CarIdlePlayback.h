#pragma once

#include "Tolva/Car/CarServices.h"

namespace Tolva::Car {

// A player that plays nothing and holds one song (or none) paused, repeating all: the car screen drawn
// for review or measured, with no audio behind it.
class CarIdlePlayback final : public CarPlayback {
public:
    explicit CarIdlePlayback(SongPtr song = nullptr) : song_(std::move(song)) { }
    SongPtr currentSong() const override { return song_; }
    bool isPlaying() const override { return false; }
    RepeatMode repeatMode() const override { return RepeatMode::all; }
    void setRepeatMode(RepeatMode) override { }
    bool isShuffleEnabled() const override { return false; }
    void setShuffleEnabled(bool) override { }
    void setFavorite(const SongPtr&, bool) override { }
    void play() override { }
    void togglePlayPause() override { }
    void skipToNext() override { }
    void skipToPrevious() override { }
    void shufflePlayAll(const SongPtr&) override { }
    void playArtist(const ArtistPtr&, std::optional<std::int64_t>) override { }
    void playAlbum(const AlbumPtr&, std::optional<std::int64_t>, bool) override { }
    void continueAlbum(const AlbumPtr&) override { }
    void playPlaylist(const PlaylistPtr&, bool, std::optional<std::int64_t>) override { }
    PlayerEvents* events() const override { return nullptr; }
    QueueEvents* queueEvents() const override { return nullptr; }

private:
    SongPtr song_;
};

} // namespace Tolva::Car
