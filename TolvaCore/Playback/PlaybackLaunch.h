#pragma once

#include <memory>

namespace Tolva {

class AlertPresenting;
class MetadataWriter;
class HybridPlayer;
class PlayTracker;
class Library;
class LibraryHolder;
struct LibraryNeighbourFactories;
class NowPlayingCenter;

// What the launch makes of playback and keeps for the process.
struct PlaybackServices {
    std::shared_ptr<HybridPlayer> player;
    std::shared_ptr<PlayTracker> tracker;
    std::shared_ptr<NowPlayingCenter> nowPlaying;
};

namespace PlaybackLaunch {
// Before the library is made: the queue among the library's `neighbours` becomes the real play queue with
// its file, finding its songs in the library `library` is filled with.
void addQueueFactory(LibraryNeighbourFactories& neighbours, const std::shared_ptr<const LibraryHolder>& library);
// After the library exists and its queue's load was asked (the saved songs may arrive later; the player
// takes them up when the queue announces them): the player on that queue (with SDL output; without a
// device it goes on silently and says why through `alerts`; it writes measured gains into files through
// `writer`), the tracker and the desktop controls.
PlaybackServices deliverPlayer(Library& library, std::shared_ptr<AlertPresenting> alerts, std::shared_ptr<MetadataWriter> writer);
} // namespace PlaybackLaunch

} // namespace Tolva
