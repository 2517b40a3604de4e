#pragma once

#include "Tolva/Car/CarServices.h"
#include "Tolva/Car/CarTemplates.h"

#include <functional>
#include <memory>

namespace Tolva::Car {

// The car's now-playing page with its repeat, shuffle and like buttons and its album button, and the
// playing indicators of the car's lists. GUI thread.
class CarNowPlaying {
public:
    using ControllerReader = std::function<CarInterfaceController*()>;

    CarNowPlaying(std::shared_ptr<CarPlayback> playback, ControllerReader controller);

    // Opens the album page of the current song's album.
    std::function<void(const AlbumPtr&)> showAlbumHandler;

    const std::shared_ptr<CarNowPlayingTemplate>& nowPlayingTemplate() const { return template_; }
    // Album equality (title and artist name) and artist equality read from the song's own tags, so a
    // row is matched without a library lookup.
    static bool isOnAlbum(const Song& song, const Album& album);
    static bool isByArtist(const Song& song, const Artist& artist);
    // Brings the buttons in line with the queue and the current song.
    void refreshButtons();
    void repeatTapped();
    void shuffleTapped();
    void likeTapped();
    void showCurrentAlbum();
    void showNowPlaying();
    void updateIndicators();

private:
    CarNowPlayingButtonPtr makeLikeButton(bool liked);

    std::shared_ptr<CarPlayback> playback_;
    ControllerReader controller_;
    std::shared_ptr<CarNowPlayingTemplate> template_;
    CarNowPlayingButtonPtr repeat_;
    CarNowPlayingButtonPtr shuffle_;
    CarNowPlayingButtonPtr like_;
    bool wasLiked_ = false;
};

} // namespace Tolva::Car
