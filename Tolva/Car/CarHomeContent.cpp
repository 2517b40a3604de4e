/*
 * Fills the car's home tab with two sections: the play items, and below them rows of albums and
 * playlists. rebuild renews both sections, while refreshPlayItems replaces only the first and
 * leaves the library unread. Both requests are queued to the main thread, where the template and
 * the now-playing item are changed. Queued and delayed work holds a weak reference to alive_ and
 * does nothing once that has expired.
 */
#include "Tolva/Car/CarHomeContent.h"

#include "Tolva/Car/CarLibraryUI.h"
#include "Tolva/Car/CarSymbols.h"

#include "TolvaCore/Library/Library.h"

#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Playlist.h"
#include "TolvaModel/Entities/Song.h"

#include "TolvaUI/Design/DesignConstants.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

namespace Tolva::Car {

CarHomeContentManager::CarHomeContentManager(CarLibraryUI* libraryUI, CarServices services)
    : libraryUI_(libraryUI), services_(std::move(services)), home_(std::make_shared<CarListTemplate>(homeTitle()))
{
    home_->setTabImage(QStringLiteral("car.home"));
}

QString CarHomeContentManager::homeTitle() { return VeskKitCore::localizedString("Settings.HomeTabName", "Settings"); }

void CarHomeContentManager::rebuild()
{
    // Always a later turn of the GUI thread: the notification that asks may come on any thread.
    std::weak_ptr<bool> alive = alive_;
    VeskKitCore::onMainQueue([this, alive] {
        if (alive.lock())
            rebuildNow();
    });
}

void CarHomeContentManager::refreshPlayItems()
{
    // Only the weak reference keeps the block from using this after alive_ has expired; testing a
    // member instead would already touch the object.
    std::weak_ptr<bool> alive = alive_;
    VeskKitCore::onMainQueue([this, alive] {
        if (alive.lock())
            refreshPlayItemsNow();
    });
}

void CarHomeContentManager::rebuildNow()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (isDisconnecting)
        return;
    std::vector<std::shared_ptr<CarRow>> content;
    auto library = services_.library.lock();
    if (libraryUI_ && library) {
        LibraryPlaylists& lists = library->playlistLists();
        // An empty album list adds no row, so the calls below fix the order of the rows but not
        // their number.
        const auto strip = [&](const char* key, const char* table, const AlbumList& albums) {
            if (!albums.empty())
                content.push_back(libraryUI_->albumGroupRow(VeskKitCore::localizedString(key, table), albums, false));
        };
        strip("SmartPlaylist.RecentlyAddedAlbums", "Playlist", lists.recentlyAddedAlbums());
        const PlaylistList smart = lists.smartPlaylists();
        // Just the first smart playlist gets a row here, and only while it has songs.
        if (!smart.empty() && !smart.front()->songs().empty()) {
            auto liked = libraryUI_->listItem(smart.front(), true);
            liked->setDetailText(std::nullopt);
            content.push_back(std::move(liked));
        }
        strip("Liked.Albums", "Library", lists.favoriteAlbums());
        auto playlists = libraryUI_->sectionListItem(LibrarySection::playlists);
        playlists->setImage(CarSymbols::image(QStringLiteral("car.playlists")));
        playlists->setDetailText(std::nullopt);
        content.push_back(std::move(playlists));
        strip("SmartPlaylist.MostPlayedAlbums", "Playlist", lists.mostPlayedAlbums());
    }
    home_->setTabImage(QStringLiteral("car.home"));
    // The play items must be the first section, because refreshPlayItemsNow replaces whatever
    // stands in front.
    home_->updateSections(
        {std::make_shared<CarListSection>(makePlayItems()), std::make_shared<CarListSection>(std::move(content))});
}

void CarHomeContentManager::refreshPlayItemsNow()
{
    TOLVA_ASSERT_MAIN_THREAD();
    std::vector<CarListSectionPtr> sections = home_->sections();
    auto play = std::make_shared<CarListSection>(makePlayItems());
    // Before the first rebuild the template may hold no section; the play items then become the
    // only one.
    if (sections.empty())
        sections.push_back(play);
    else
        sections.front() = play;
    home_->updateSections(std::move(sections));
}

std::vector<std::shared_ptr<CarRow>> CarHomeContentManager::makePlayItems()
{
    // Brings nowPlayingHomeItem_ up to date first, since the rows are built from it.
    updateNowPlayingHomeItem();
    std::vector<std::shared_ptr<CarRow>> rows;
    if (nowPlayingHomeItem_)
        rows.push_back(nowPlayingHomeItem_);
    if (libraryUI_)
        rows.push_back(libraryUI_->shuffleAllItem());
    return rows;
}

// Keeps an item for resuming a song that is current but not playing. While a song plays, or when
// there is none, the item is dropped.
void CarHomeContentManager::updateNowPlayingHomeItem()
{
    const auto& playback = services_.playback;
    const SongPtr song = playback ? playback->currentSong() : nullptr;
    if (!song || playback->isPlaying()) {
        nowPlayingHomeItem_.reset();
        return;
    }
    // The same song keeps its item, so artwork already loaded into it stays and no second load is
    // scheduled.
    if (nowPlayingHomeItem_) {
        auto shown = std::dynamic_pointer_cast<Song>(nowPlayingHomeItem_->entity());
        if (shown && shown->isEqual(song.get()))
            return;
    }
    nowPlayingHomeItem_.reset();
    if (libraryUI_)
        nowPlayingHomeItem_ = libraryUI_->songListItem(song, false);
    std::weak_ptr<bool> alive = alive_;
    // The song is held by value, so it is still there when the delay ends, even if playback has
    // moved on.
    VeskKitCore::delay(resumeArtworkDelaySeconds, [this, alive, song] {
        if (alive.lock())
            loadNowPlayingArtwork(song);
    });
    if (!nowPlayingHomeItem_)
        return;
    nowPlayingHomeItem_->setDetailText(std::nullopt);
    nowPlayingHomeItem_->setAccessoryImage(QStringLiteral("play.fill"));
    nowPlayingHomeItem_->setPlaying(true);
    // Holds its own copy of playback, so the song can resume even after alive_ has expired; only
    // showing the now-playing screen depends on that. done is called in either case, to tell the
    // caller that the tap is handled.
    nowPlayingHomeItem_->setHandler([this, alive, playback](CarListItem&, Completion done) {
        playback->play();
        if (alive.lock() && showNowPlaying)
            showNowPlaying();
        done();
    });
}

void CarHomeContentManager::loadNowPlayingArtwork(const SongPtr& song)
{
    if (!services_.artwork)
        return;
    ArtworkRequest request;
    request.song = song;
    request.size = QSizeF(CarLibraryUI::listImagePixels, CarLibraryUI::listImagePixels);
    std::weak_ptr<bool> alive = alive_;
    // The item is checked again when the answer comes, as it may have been dropped meanwhile.
    // Without an image the placeholder is set.
    services_.artwork(request, [this, alive](const std::optional<QImage>& image, const QUrl&) {
        if (alive.lock() && nowPlayingHomeItem_)
            nowPlayingHomeItem_->setImage(image.value_or(Placeholders::artworkImage()));
    });
}

} // namespace Tolva::Car
