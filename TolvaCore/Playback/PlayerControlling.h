#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

namespace Tolva {

// What the core's intents ask of the player and the play queue; the launch hands its player to the
// intents' handler.
class PlayerControlling {
public:
    virtual ~PlayerControlling() = default;

    // Starts or resumes the current queue.
    virtual void play() = 0;
    // Makes the songs the new queue, shuffled when asked, optionally starting with a song, and plays.
    virtual void playSongs(const SongList& songs, const SongPtr& startingAt, bool shuffled) = 0;
    // Plays the library's shuffleable songs as a new shuffled queue, starting with the song when given.
    virtual void shufflePlayAll(const SongPtr& startWith, bool fromIntentHandler) = 0;
    // Adds songs to the play queue right after the current song, or at its end.
    virtual void addToQueue(const SongList& songs, bool afterCurrent) = 0;
};

} // namespace Tolva
