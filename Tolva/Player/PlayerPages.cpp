/*
 * Registers the factories of the player bar and the full-screen player, and fills the
 * PlayerHubServices through which their PlayerStateHub reaches the window. Each factory makes its
 * surface, then a hub on that surface's controls, and calls the hub's setUp(). The callbacks reach
 * the player, the library and the image manager through weak pointers locked at the moment of use,
 * so a hub can outlive them and then gets an empty answer. The menu's facts are gathered here as
 * well and come back to the hub as plain data.
 */
#include "Tolva/Player/PlayerPages.h"

#include "Tolva/Common/LibraryMenus.h"
#include "Tolva/Common/SystemMenuActions.h"
#include "Tolva/Common/WindowServices.h"
#include "Tolva/Player/Bar/QueuedSongsToast.h"
#include "Tolva/Player/Bar/RegularPlayerBar.h"
#include "Tolva/Player/FullScreen/FullScreenPlayer.h"
#include "Tolva/Player/PlayerStateHub.h"
#include "Tolva/Player/UpNext/UpNextDataSource.h"
#include "Tolva/Player/UpNext/UpNextList.h"

#include "TolvaCore/Artwork/ImageManager.h"
#include "TolvaCore/Foundation/LibraryActions.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Playback/Actions/PlayActions.h"
#include "TolvaCore/Playback/Player/HybridPlayer.h"
#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Playlist.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Dispatch/Dispatch.h"

#include <QPointer>

#include <algorithm>

namespace Tolva {

namespace {

// Runs off the GUI thread.
PlayerMenuFacts readMenuFacts(const std::weak_ptr<Library>& weakLibrary, const SongPtr& song)
{
    // The song must not be null; PlayerStateHub::loadMenuFacts() returns before the call when it
    // is.
    PlayerMenuFacts facts;
    facts.songIdentifier = song->identifier();
    if (AlbumPtr album = song->album()) {
        // Naming an album is not enough: the song has to be in that album's own list, or the fact
        // stays unset and the menu leaves out Continue Album.
        const SongList songs = album->songs();
        if (std::find(songs.begin(), songs.end(), song) != songs.end())
            facts.album = album;
    }
    if (ArtistPtr artist = song->albumArtist(); artist && artist->songs().size() >= 2)
        facts.albumArtist = artist;
    // With the library gone the count stays 0 and the playlists stay empty, which drops Shuffle
    // All and Playlists from the menu. The album and artist facts come from the song and are kept.
    if (auto library = weakLibrary.lock()) {
        facts.shuffleableCount = library->lookups().shuffleableSongCount();
        for (const PlaylistPtr& playlist : library->playlists()) {
            const auto count = static_cast<qint64>(playlist->songs().size());
            if (count > 0)
                facts.playlists.push_back({playlist, playlist->name().value_or(QString()), count});
        }
    }
    return facts;
}

} // namespace

PlayerHubServices playerHubServices(std::weak_ptr<HybridPlayer> player, std::weak_ptr<ImageManager> images)
{
    PlayerHubServices hub;
    hub.player = std::move(player);
    hub.inBackground = &VeskKitCore::inBackground;
    if (const auto living = images.lock())
        hub.artworkEvents = &living->events();
    // Three outcomes of imageNow() are told apart. An image at hand goes to done at once; a final
    // answer without one gives an empty image; otherwise nothing is reported yet and the callback
    // passed to imageNow() calls done later. The closure holds the manager weakly and locks it per
    // request.
    hub.loadArtwork = [images](const SongPtr& song, std::function<void(const QImage&)> done) {
        // A song without artwork answers an empty image, so the last song's picture does not stay.
        const auto manager = images.lock();
        if (!manager) {
            done(QImage());
            return;
        }
        ArtworkRequest request;
        request.song = song;
        request.size = QSizeF(600, 600);
        const ArtworkAnswer now = manager->imageNow(request, [done](const std::optional<QImage>& image, const QUrl&) {
            done(image ? *image : QImage());
        });
        if (now.image)
            done(*now.image);
        else if (now.isFinal)
            done(QImage());
    };
    return hub;
}

PlayerHubServices playerHubServices(const WindowServices& services)
{
    // Starts from the two-argument version, so the window's own background runner and artwork
    // events replace the defaults just where they are set.
    PlayerHubServices hub = playerHubServices(services.player, services.images);
    if (services.inBackground)
        hub.inBackground = services.inBackground;
    if (services.artworkEvents)
        hub.artworkEvents = services.artworkEvents;
    hub.openAlbum = services.routes.openAlbum;
    hub.openArtist = services.routes.openArtist;
    hub.setFavorite = [actions = services.libraryActions](const SongPtr& song, bool favorite) {
        if (const auto living = actions.lock())
            living->setFavorite(favorite, {song});
    };
    const std::weak_ptr<Library> library = services.library;
    hub.libraryIsEmpty = [library] {
        auto pinned = library.lock();
        // A library that is gone counts as not empty, so the hub then leaves its play button
        // enabled.
        return pinned && pinned->isEmpty();
    };
    hub.menuFacts = [library](const SongPtr& song) { return readMenuFacts(library, song); };
    hub.library = library;
    hub.shuffleableSongs = [library]() -> SongList {
        auto pinned = library.lock();
        return pinned ? pinned->lists().shuffleableSongRecords() : SongList{};
    };
    const std::weak_ptr<HybridPlayer> player = services.player;
    hub.continueAlbum = [player, alerts = services.alerts](const AlbumPtr& album) {
        PlayActions(player, alerts).continueAlbum(album, false);
    };
    hub.openEqualizer = [perform = services.perform] {
        if (perform)
            perform(MenuCommand::openEqualizer);
    };
    // One LibraryMenus is made per hub and shared with the closure below, which keeps it alive for
    // as long as the hub's services exist.
    auto menus = std::make_shared<LibraryMenus>(std::make_shared<SystemMenuActions>(services));
    hub.songMenu = [menus](const SongPtr& song, std::function<void()> changed) {
        MenuRequest request;
        request.entity = song;
        // The hub's artist and album buttons open these pages already.
        request.excluded = {MenuSection::goToArtist, MenuSection::goToAlbum};
        // The flag passed in is ignored, so the hub refreshes its labels whatever the outcome was.
        request.completion = [changed = std::move(changed)](bool) {
            if (changed)
                changed();
        };
        return menus->songMenu(request);
    };
    return hub;
}

namespace {

// The up next button shows the window's column where the window has one, its own popup elsewhere.
void showUpNextFromBar(RegularPlayerBar& bar, const WindowServices& services)
{
    PlayerUtilityButton* button = bar.upNextButton();
    if (const auto toggle = services.routes.toggleUpNext) {
        // The check mark flips before toggle() runs, so a state reported through followUpNext
        // during that call has the last word. In the other order a column just opened would set
        // the button to checked and the flip would clear it again. The route is captured by value
        // because the services reference ends with this function.
        QObject::connect(&bar, &RegularPlayerBar::upNextRequested, button, [button, toggle] {
            // The button shows the column's state, which the command changes.
            button->setChecked(!button->isChecked());
            toggle();
        });
        if (services.routes.followUpNext)
            services.routes.followUpNext(button, [button](bool showing) { button->setChecked(showing); });
        return;
    }
    auto* upNext = new UpNextPopup(services.player, &bar);
    QObject::connect(&bar, &RegularPlayerBar::upNextRequested, &bar, [button, upNext] {
        upNext->toggleBelow(button);
        // Read after the toggle, since the same click may have opened or closed the popup.
        button->setChecked(upNext->isVisible());
    });
    // The popup can close without a click on the button, which would otherwise stay checked.
    QObject::connect(upNext, &UpNextPopup::closed, button, [button] { button->setChecked(false); });
}

} // namespace

void installPlayerPages(PageFactories& pages)
{
    pages.playerBar = [](const WindowServices& services) -> QWidget* {
        auto* bar = new RegularPlayerBar;
        // The bar serves as controls, time controls and display at once. The hub makes itself a
        // child of the controls, so it is deleted with the bar.
        auto* hub = new PlayerStateHub(bar, bar, bar, playerHubServices(services));
        hub->setUp();
        showUpNextFromBar(*bar, services);
        // Songs added with play next or later are told in a toast over the window, made when the bar
        // first has a window.
        if (auto player = services.player.lock()) {
            auto source = UpNextDataSource::forPlayer(player);
            // The keep capture is not used in the body: it holds the source for as long as the
            // connection lasts, and that ends with the bar, the connection's context object.
            QObject::connect(source.get(), &UpNextDataSource::songsAdded, bar, [bar, keep = source](const SongList& songs) {
                QueuedSongsToast::presentIn(bar->window(), songs);
            });
        }
        // Captures the services by value, since the factory's reference is gone by the time the
        // button is pressed.
        QObject::connect(bar, &RegularPlayerBar::fullScreenRequested, bar, [bar, services] {
            // One full-screen player at a time, above the window.
            if (auto* open = bar->window()->findChild<FullScreenPlayer*>())
                return open->raise();
            auto* page = services.pages && services.pages->fullScreenPlayer ? services.pages->fullScreenPlayer(services) : nullptr;
            if (!page)
                return;
            // Being a child of the main window is what lets findChild() above find an open player,
            // while Qt::Window still makes it a window of its own. This comes before
            // showFullScreen() because setParent() hides the widget.
            page->setParent(bar->window(), Qt::Window);
            // Deletion on close takes the page out of the main window's children, so a later
            // request builds a new one instead of raising a closed one.
            page->setAttribute(Qt::WA_DeleteOnClose);
            page->showFullScreen();
        });
        return bar;
    };
    pages.fullScreenPlayer = [](const WindowServices& services) -> QWidget* {
        auto* page = new FullScreenPlayer(services.player, services.powerSaver, {services.metadataWriter, services.lyricsFetcher});
        // Here the controls are a part of the page: they own the hub, while artwork and lyrics go
        // to the page itself.
        auto* hub = new PlayerStateHub(page->controls(), page->controls(), page, playerHubServices(services));
        hub->setUp();
        return page;
    };
}

} // namespace Tolva
