#pragma once

#include "Tolva/Car/CarServices.h"
#include "Tolva/Car/CarTemplates.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace Tolva::Car {

class CarLibraryUI;

// The Home tab: a section of play rows (the current song while it is not playing, Shuffle All) and a
// section of shortcuts (recently added albums, liked songs, liked albums, playlists, most played
// albums). The template changes only on the GUI thread, and only on a later turn of it, so a caller on
// any thread never builds rows in its own stack. GUI thread state.
class CarHomeContentManager {
public:
    static constexpr double resumeArtworkDelaySeconds = 1.0;

    CarHomeContentManager(CarLibraryUI* libraryUI, CarServices services);

    std::function<void()> showNowPlaying;
    const std::shared_ptr<CarListTemplate>& homeTemplate() const { return home_; }
    bool isTransitioningTabs = false;
    bool isDisconnecting = false;

    void rebuild();
    void refreshPlayItems();
    static QString homeTitle();

private:
    std::vector<std::shared_ptr<CarRow>> makePlayItems();
    void updateNowPlayingHomeItem();
    void loadNowPlayingArtwork(const SongPtr& song);
    void rebuildNow();
    void refreshPlayItemsNow();

    QPointer<CarLibraryUI> libraryUI_;
    CarServices services_;
    std::shared_ptr<CarListTemplate> home_;
    std::shared_ptr<CarListItem> nowPlayingHomeItem_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace Tolva::Car
