/*
 * Runs the now playing page and marks the list rows that match the current song. A tap changes the
 * playback first, and refreshButtons() then reads the state back into the buttons, so they show
 * what the playback reports. showNowPlaying() brings up the single page template, and
 * updateIndicators() walks the lists of the tabs and the top page. Both ask for the controller on
 * each call and allow for there being none.
 */
#include "Tolva/Car/CarNowPlaying.h"

#include "Tolva/Car/CarUI.h"

#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <algorithm>

namespace Tolva::Car {

CarNowPlaying::CarNowPlaying(std::shared_ptr<CarPlayback> playback, ControllerReader controller)
    : playback_(std::move(playback)), controller_(std::move(controller)),
      template_(std::make_shared<CarNowPlayingTemplate>())
{
    template_->setAlbumButtonEnabled(true);
    // This handler and those of the buttons capture this object, so they must not be called once
    // it is gone.
    template_->setAlbumButtonHandler([this] { showCurrentAlbum(); });
    repeat_ = std::make_shared<CarNowPlayingButton>(QStringLiteral("repeat"), [this] { repeatTapped(); });
    shuffle_ = std::make_shared<CarNowPlayingButton>(QStringLiteral("shuffle"), [this] { shuffleTapped(); });
    like_ = makeLikeButton(false);
    refreshButtons();
}

bool CarNowPlaying::isOnAlbum(const Song& song, const Album& album)
{
    if (song.albumTitle() != album.title())
        return false;
    // A compilation's songs can have different artists, so there the title and the compilation
    // flag decide. Otherwise the album artist must match too, which keeps two albums called
    // "Greatest Hits" by different artists apart.
    return song.isPartOfCompilation() ? album.isCompilation() : song.albumArtistName() == album.artistName();
}

bool CarNowPlaying::isByArtist(const Song& song, const Artist& artist)
{
    // A song without an album artist matches no artist, not even one whose name is missing too.
    return song.albumArtistName() && song.albumArtistName() == artist.name();
}

CarNowPlayingButtonPtr CarNowPlaying::makeLikeButton(bool liked)
{
    return std::make_shared<CarNowPlayingButton>(liked ? QStringLiteral("heart.fill") : QStringLiteral("heart"),
                                                 [this] { likeTapped(); });
}

void CarNowPlaying::refreshButtons()
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Without a playback the template is handed no buttons. The tap handlers rely on this, as they
    // use playback_ without a check.
    if (!playback_)
        return;
    repeat_->setSelected(playback_->repeatMode() != RepeatMode::off);
    shuffle_->setSelected(playback_->isShuffleEnabled());
    const SongPtr song = playback_->currentSong();
    const bool liked = song && song->isFavorite();
    // The icon is given when a button is made, so a new button is needed when the liked state
    // flips; otherwise the same one stays. No current song counts as not liked.
    if (liked != wasLiked_)
        like_ = makeLikeButton(liked);
    like_->setSelected(liked);
    wasLiked_ = liked;
    // The whole set is handed over each time, because like_ may be a new object.
    template_->updateButtons({repeat_, shuffle_, like_});
}

void CarNowPlaying::repeatTapped()
{
    // The car never sets repeat one: any repeat turns off.
    playback_->setRepeatMode(playback_->repeatMode() == RepeatMode::off ? RepeatMode::all : RepeatMode::off);
    refreshButtons();
}

void CarNowPlaying::shuffleTapped()
{
    playback_->setShuffleEnabled(!playback_->isShuffleEnabled());
    refreshButtons();
}

void CarNowPlaying::likeTapped()
{
    const SongPtr song = playback_->currentSong();
    if (!song)
        return;
    playback_->setFavorite(song, !song->isFavorite());
    refreshButtons();
}

void CarNowPlaying::showCurrentAlbum()
{
    // A missing playback, song or album each ends in doing nothing.
    const SongPtr song = playback_ ? playback_->currentSong() : nullptr;
    const AlbumPtr album = song ? song->album() : nullptr;
    if (album && showAlbumHandler)
        showAlbumHandler(album);
}

void CarNowPlaying::showNowPlaying()
{
    // With no current song there is nothing to show, so the page is not opened.
    if (!playback_ || !playback_->currentSong())
        return;
    CarInterfaceController* controller = controller_ ? controller_() : nullptr;
    if (controller && controller->topTemplate() == template_)
        return;
    if (controller) {
        const auto& stack = controller->templates();
        // If the page lies deeper in the stack, the pages above it are popped; pushing it again
        // would put the same template there twice.
        if (std::find(stack.begin(), stack.end(), template_) != stack.end()) {
            controller->popToTemplate(template_);
            return;
        }
    }
    CarUI::push(template_, controller);
}

void CarNowPlaying::updateIndicators()
{
    TOLVA_ASSERT_MAIN_THREAD();
    CarInterfaceController* controller = controller_ ? controller_() : nullptr;
    if (!controller || !playback_)
        return;
    const SongPtr song = playback_->currentSong();
    auto* bar = qobject_cast<CarTabBarTemplate*>(controller->rootTemplate().get());
    // Anything but a filled tab bar at the root ends the update here, and the top page is not
    // marked either.
    if (!bar || bar->templates().empty())
        return;
    // Only rows already made: a row made later reads the state as it is made.
    const auto visit = [](CarListTemplate& list, const std::function<void(CarListItem&)>& mark) {
        for (const auto& section : list.sections())
            for (int index = 0; index < section->count(); ++index)
                if (auto* item = qobject_cast<CarListItem*>(section->madeRowAt(index)))
                    mark(*item);
    };
    for (const auto& tab : bar->templates())
        if (auto* list = qobject_cast<CarListTemplate*>(tab.get()))
            visit(*list, [&](CarListItem& item) {
                // In the tabs, album and artist rows are marked and other rows are left as they
                // are. With no current song the marks are cleared, since the test is then false
                // for each row.
                if (auto rowAlbum = std::dynamic_pointer_cast<Album>(item.entity()))
                    item.setPlaying(song && isOnAlbum(*song, *rowAlbum));
                else if (auto rowArtist = std::dynamic_pointer_cast<Artist>(item.entity()))
                    item.setPlaying(song && isByArtist(*song, *rowArtist));
            });
    // Song rows are marked on the top page only. When the top template is not a list, the cast
    // gives null and nothing is done.
    if (auto* top = qobject_cast<CarListTemplate*>(controller->topTemplate().get()))
        visit(*top, [&](CarListItem& item) {
            if (auto rowSong = std::dynamic_pointer_cast<Song>(item.entity()))
                item.setPlaying(song && song->isEqual(rowSong.get()));
        });
}

} // namespace Tolva::Car
