#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <memory>
#include <optional>

namespace Tolva {

class AlertPresenting;
class HybridPlayer;
class CollectionEntity;

// Turns the user's play commands into calls on the player it is handed and its queue; once that player
// is gone they do nothing. The album commands ask and explain through the alerts they are handed; without
// alerts those are dropped (an album that would ask does not play). Main thread.
class PlayActions {
public:
    enum class PlayWhen { now, next, later };

    explicit PlayActions(std::weak_ptr<HybridPlayer> player, std::shared_ptr<AlertPresenting> alerts = nullptr)
        : player_(std::move(player)), alerts_(std::move(alerts))
    {
    }

    void playPauseToggle();
    // Within the first 4 s the previous song, else the start of this one.
    void previous();
    void play(const SongList& songs, PlayWhen when, bool shuffled);
    void playNext(const SongList& songs);
    void playLater(const SongList& songs);
    // A shuffle of the whole library that begins with the song (a song chosen in the Songs list).
    void shuffleLibrary(const SongPtr& startWith);
    // A song chosen among the search results: put right after the current song and skipped to when songs
    // follow it (the queue kept), else the whole library shuffled from it; a paused player starts.
    void playChosen(const SongPtr& song);
    void playArtist(const ArtistPtr& artist, bool shuffled, std::optional<std::int64_t> startingAt);
    // Asks whether to continue the album when one of its songs is playing and no track was chosen.
    void playAlbum(const AlbumPtr& album, std::optional<std::int64_t> startingAt, bool skippingPrompt);
    void continueAlbum(const AlbumPtr& album, bool suppressingInfoAlert);
    void playPlaylist(const std::shared_ptr<CollectionEntity>& playlist, std::optional<bool> shuffled,
                      std::optional<std::int64_t> startingAt);

private:
    std::shared_ptr<HybridPlayer> player() const;
    void playAlbumFromStart(const AlbumPtr& album, std::optional<std::int64_t> startingAt);

    std::weak_ptr<HybridPlayer> player_;
    std::shared_ptr<AlertPresenting> alerts_;
};

} // namespace Tolva
