#pragma once

#include "TolvaCore/Artwork/ArtworkRequest.h"
#include "TolvaCore/Playback/Queue/QueueTypes.h"

#include "TolvaModel/Entities/EntityPointers.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace Tolva {
class Library;
class PlayerEvents;
class QueueEvents;
}

namespace Tolva::Car {

// What the car screen changes of the player and the queue, always on the local player. GUI thread.
class CarPlayback {
public:
    virtual ~CarPlayback() = default;
    virtual SongPtr currentSong() const = 0;
    virtual bool isPlaying() const = 0;
    virtual RepeatMode repeatMode() const = 0;
    virtual void setRepeatMode(RepeatMode mode) = 0;
    virtual bool isShuffleEnabled() const = 0;
    virtual void setShuffleEnabled(bool enabled) = 0;
    virtual void setFavorite(const SongPtr& song, bool favorite) = 0;
    virtual void play() = 0;
    virtual void togglePlayPause() = 0;
    virtual void skipToNext() = 0;
    virtual void skipToPrevious() = 0;
    // The library's shuffle-eligible songs as a new shuffled queue, beginning with the song when given.
    virtual void shufflePlayAll(const SongPtr& startWith) = 0;
    virtual void playArtist(const ArtistPtr& artist, std::optional<std::int64_t> startingAt) = 0;
    virtual void playAlbum(const AlbumPtr& album, std::optional<std::int64_t> startingAt, bool skippingPrompt) = 0;
    virtual void continueAlbum(const AlbumPtr& album) = 0;
    virtual void playPlaylist(const PlaylistPtr& playlist, bool shuffled, std::optional<std::int64_t> startingAt) = 0;
    // What the player tells, as long as it lives; none without a player.
    virtual PlayerEvents* events() const = 0;
    // What the player's queue tells, as long as it lives; none without a player.
    virtual QueueEvents* queueEvents() const = 0;
};

// Any thread; the completion comes on the GUI thread; none when nothing was started.
using CarArtworkSource = std::function<std::shared_ptr<ArtworkOperation>(const ArtworkRequest&, ArtworkCompletion)>;

// What the car screen reads and changes, handed in by the program (or a test).
struct CarServices {
    std::weak_ptr<Library> library;
    std::shared_ptr<CarPlayback> playback;
    CarArtworkSource artwork;
};

} // namespace Tolva::Car
