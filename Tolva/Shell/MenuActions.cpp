/*
 * Connects the menu to the program: it reports the state the menu shows, says which commands can
 * be carried out, and carries them out. State and commands draw on the same services, selected
 * songs and active playlist, and many services are held weakly or as optional functions, so they
 * are looked up again at each use. perform() is the main entry and hands groups of commands to the
 * window, the song, playlist and after-song methods, or the file dialogs. The after-song playlists
 * work in two steps: afterSongState() takes a snapshot of their songs, and performOnPlaylist()
 * later picks from it by index.
 */
#include "Tolva/Shell/MenuActions.h"
#include "Tolva/Watch/WatchMenuCommands.h"

#include "Tolva/Settings/DiagnosticsExport.h"

#include "Tolva/Common/FileReveal.h"
#include "Tolva/Plugin/InspectorManager.h"
#include "Tolva/Plugin/SettingsManager.h"
#include "Tolva/Shell/TextPrompt.h"
#include "Tolva/Shell/WindowScenes.h"

#include "TolvaCore/Foundation/CoreLabels.h"
#include "TolvaCore/Foundation/LibraryActions.h"
#include "TolvaCore/Artwork/ImageManager.h"
#include "TolvaCore/Import/LocalFileImporter.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Lists/PlaylistsHelper.h"
#include "TolvaCore/Nearby/FileServer/FileServerSwitch.h"
#include "TolvaCore/Nearby/Transport/MultipeerManager.h"
#include "TolvaCore/Nearby/Transport/PeerName.h"
#include "TolvaCore/Maintenance/LibraryRecoveryPresenter.h"
#include "TolvaCore/Playback/Actions/PlayActions.h"
#include "TolvaCore/Playback/Player/HybridPlayer.h"
#include "TolvaCore/Playback/Queue/Queue.h"
#include "TolvaCore/Playback/Tracking/SongMetaType.h"
#include "TolvaCore/Playlists/UserPlaylist.h"
#include "TolvaCore/Shell/ApplicationConstants.h"
#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Playlist.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>

#include <algorithm>
#include <random>

namespace Tolva {

namespace {

// An empty list gives false, unlike std::all_of alone, so no check mark appears when there is
// nothing to act on. A null song also gives false instead of reaching the flag.
template <class Flag>
bool all(const SongList& songs, Flag flag)
{
    return !songs.empty() && std::all_of(songs.begin(), songs.end(), [&](const SongPtr& song) { return song && flag(*song); });
}

// Takes its list by value, so the caller's songs keep their order. std::random_device serves
// directly as the generator, with no seed to keep.
SongList shuffled(SongList songs)
{
    std::shuffle(songs.begin(), songs.end(), std::random_device{});
    return songs;
}

// Translates the player's repeat mode into the menu's own enum. The switch has no default so that
// a compiler can point out a mode added later; the final return covers a value outside the enum.
MenuModel::RepeatMode menuRepeat(RepeatMode mode)
{
    switch (mode) {
    case RepeatMode::all: return MenuModel::RepeatMode::all;
    case RepeatMode::one: return MenuModel::RepeatMode::one;
    case RepeatMode::off: return MenuModel::RepeatMode::off;
    }
    return MenuModel::RepeatMode::off;
}

} // namespace

// The selection wins; without one the current song stands in, and with neither the list is empty.
// menuState(), answers() and perform() all ask here, so what the menu shows and what a command
// acts on follow the same rule.
SongList MenuActions::targetSongs() const
{
    if (!focusSelectedSongs_.empty())
        return focusSelectedSongs_;
    if (const auto player = services_.player.lock())
        if (SongPtr current = player->currentSong())
            return {current};
    return {};
}

// Records which playlist is on show and which page said so, and returns whether the playlist
// changed. A page may withdraw only its own entry: if page A sets a playlist, page B sets another
// and A then passes null, A's call is ignored and B's playlist stays. The page pointer is only
// compared, never followed.
bool MenuActions::setActivePlaylist(const PlaylistPtr& playlist, const void* page)
{
    if (!playlist) {
        if (page != activePlaylistPage_)
            return false;
        activePlaylistPage_ = nullptr;
        // Asked before the reset, which would lose the answer. A playlist that was already
        // destroyed counts as none, so clearing it reports no change.
        const bool had = !activePlaylist_.expired();
        activePlaylist_.reset();
        return had;
    }
    activePlaylistPage_ = page;
    // An expired entry locks to null and so differs from the new playlist. The same playlist set
    // by another page reports no change, though the page has been updated above.
    const bool changed = activePlaylist_.lock() != playlist;
    activePlaylist_ = playlist;
    return changed;
}

// Collects a fresh snapshot on each call. A service that is gone leaves its fields at their
// defaults, so the menu can be built at any moment, even without a player or file server.
MenuModel::MenuState MenuActions::menuState() const
{
    MenuModel::MenuState state;
    const SongList songs = targetSongs();
    state.targetSongCount = int(songs.size());
    // Looks at the selection alone, not at the target songs: with nothing selected while a song is
    // current, the count is 1 and this is still true.
    state.selectionIsEmpty = focusSelectedSongs_.empty();
    state.allLiked = all(songs, [](const Song& song) { return song.isFavorite(); });
    state.allSkipWhenShuffling = all(songs, [](const Song& song) { return song.skipWhenShuffling(); });
    state.allHidden = all(songs, [](const Song& song) { return song.isHidden(); });
    // Only a UserPlaylist counts as the user's own; any other type becomes "other". With no active
    // playlist the field keeps its default.
    if (const PlaylistPtr playlist = activePlaylist_.lock())
        state.activePlaylist = std::dynamic_pointer_cast<UserPlaylist>(playlist) ? MenuModel::ActivePlaylist::user
                                                                                 : MenuModel::ActivePlaylist::other;
    if (const auto player = services_.player.lock()) {
        state.shuffleEnabled = player->queue().isShuffleEnabled();
        state.repeatMode = menuRepeat(player->queue().repeatMode());
        state.playing = player->state() == PlaybackState::playing;
    }
    state.majorVersion = ApplicationConstants::appMajorVersion();
    if (const auto server = services_.fileServer.lock()) {
        state.fileServerOn = server->isOn();
        // A server without an address gives an empty string here.
        state.fileServerAddress = server->address().value_or(QUrl()).toString();
    }
    // The setting, not whether a manager is running, so the check mark matches what
    // toggleNearbySharing flips.
    state.nearbyOn = VeskKitCore::Defaults::boolFor(DefaultsKey::enableMultipeer());
    state.watchSyncOn = WatchMenuCommands::isOn();
    return state;
}

// Describes the after-song choices and, although const, also refills afterSongPlaylists_. The
// menu's playlist entries and that snapshot share their positions, so performOnPlaylist() must get
// an index from the latest call.
MenuModel::AfterSongState MenuActions::afterSongState() const
{
    MenuModel::AfterSongState state;
    const auto player = services_.player.lock();
    if (!player)
        return state;
    state.repeatMode = menuRepeat(player->queue().repeatMode());
    state.pauseAfterCurrent = player->isPauseAfterSkipRequested();
    if (const SongPtr current = player->currentSong()) {
        if (const AlbumPtr album = current->album()) {
            const SongList songs = album->songs();
            // Having an album is not enough: the album's own list must contain this very song
            // object, otherwise there is no place to continue from.
            state.currentSongHasAlbum = std::find(songs.begin(), songs.end(), current) != songs.end();
        }
        // More than one song is the same threshold as the "at least 2" in performAfterSong(), so
        // the choice is offered just when it would do something. The two must change together.
        if (const ArtistPtr artist = current->albumArtist())
            state.currentSongArtistHasManySongs = artist->songs().size() > 1;
    }
    // Both lists grow in the same step and null playlists are skipped in both, which keeps the
    // positions equal: for A, null, B the entries are A at 0 and B at 1 on either side. Empty
    // playlists stay in, with a count of 0.
    afterSongPlaylists_.clear();
    if (const auto library = services_.library.lock())
        for (const PlaylistPtr& playlist : library->playlists())
            if (playlist) {
                afterSongPlaylists_.push_back(playlist->songs());
                state.playlists.push_back({playlist->name().value_or(QString()), int(afterSongPlaylists_.back().size())});
            }
    return state;
}

// Changes the volume by a signed step and stores the result in the settings. Without a player
// nothing is stored either.
void MenuActions::adjustVolume(float delta)
{
    const auto player = services_.player.lock();
    if (!player)
        return;
    // Kept within 0 to 1, so a step at the edge is shortened: 0.95 plus 0.1 gives 1.0, and 0.05
    // minus 0.1 gives 0.0. The clamped value is also the one saved.
    const float volume = std::clamp(player->volume() + delta, 0.0f, 1.0f);
    player->setVolume(volume);
    VeskKitCore::Defaults::setDouble(volume, DefaultsKey::macVolume());
}

// Windows are known by a full name made of the reverse-domain prefix and a suffix that brings its
// own leading dot. hasWindowFor() must build the name in the same way, or a command would be
// offered for a window that is looked up under another name.
void MenuActions::openWindow(const char* suffix, const QVariantMap& userInfo)
{
    if (services_.windows)
        services_.windows->open(CoreLabels::reverseDomainPrefix() + QLatin1String(suffix), userInfo);
}

namespace {

// The activity suffix of the window a command opens; nullptr for a command that opens none.
const char* windowSuffixFor(MenuCommand command)
{
    switch (command) {
    case MenuCommand::openEqualizer:
        return ".equalizer";
    case MenuCommand::about:
        return ".about";
    // Two commands share one window kind; perform() tells them apart through the resourceName it
    // sends along.
    case MenuCommand::openAcknowledgements:
    case MenuCommand::openTolvaGuide:
        return ".helpweb";
    case MenuCommand::getInfo:
        return ".getinfo";
    case MenuCommand::openDebugView:
        return ".diagnostics";
    default:
        return nullptr;
    }
}

} // namespace

// True only when there is a window service and it has a factory for this kind. answers() uses it
// to decide whether a window command is offered.
bool MenuActions::hasWindowFor(const char* suffix) const
{
    return services_.windows
           && services_.windows->hasFactoryFor(CoreLabels::reverseDomainPrefix() + QLatin1String(suffix));
}

// Says whether a command has something to carry it out at this moment; perform() is its
// counterpart and needs a matching case for each command. There is no default, so that a compiler
// can name a command missing here. Finer conditions, such as an artist with too few songs, are in
// the state snapshots and in the performing methods.
bool MenuActions::answers(MenuCommand command) const
{
    switch (command) {
    case MenuCommand::afterRepeatSong:
    case MenuCommand::afterPause:
    case MenuCommand::afterContinueAlbum:
    case MenuCommand::afterShuffleArtist:
    case MenuCommand::afterShuffleAll:
    case MenuCommand::afterPlayPlaylist:
    case MenuCommand::afterShufflePlaylist:
        // Only the player is required here. Whether the album, artist or playlist has enough songs
        // is told by afterSongState() and tested again when the command runs.
        return bool(services_.player.lock());
    case MenuCommand::goToArtists:
    case MenuCommand::goToAlbums:
    case MenuCommand::goToSongs:
    case MenuCommand::goToGenres:
    case MenuCommand::goToComposers:
    case MenuCommand::goToYears:
    case MenuCommand::goToNowPlaying:
    case MenuCommand::showUpNext:
    case MenuCommand::toggleInspector:
    case MenuCommand::openSearch:
    case MenuCommand::goToNextItem:
    case MenuCommand::goToPreviousItem:
    case MenuCommand::addToPlaylist:
    case MenuCommand::goToAlbum:
    case MenuCommand::goToArtist:
    case MenuCommand::showImportHelp:
    case MenuCommand::showTransfers: {
        // The main window decides for itself, given the same target songs that perform() will pass
        // to it.
        WindowCommandAnswering* main = window();
        return main && main->answers(command, targetSongs());
    }
    case MenuCommand::openEqualizer:
    case MenuCommand::about:
    case MenuCommand::openAcknowledgements:
    case MenuCommand::getInfo:
    case MenuCommand::openTolvaGuide:
    case MenuCommand::openDebugView:
        // windowSuffixFor() has a suffix for all the commands in this group. One added here needs
        // its case there too, since the default is nullptr.
        return hasWindowFor(windowSuffixFor(command));
    // Carried out here whatever the moment (each does nothing when it has nothing to act on).
    case MenuCommand::playSong:
    case MenuCommand::playNext:
    case MenuCommand::playLater:
    case MenuCommand::likeSong:
    case MenuCommand::skipWhenShuffling:
    case MenuCommand::hideFromLibrary:
    case MenuCommand::deleteFromLibrary:
    case MenuCommand::deleteSong:
    case MenuCommand::showInFinder:
    case MenuCommand::playPause:
    case MenuCommand::stop:
    case MenuCommand::nextTrack:
    case MenuCommand::previousTrack:
    case MenuCommand::shuffleAll:
    case MenuCommand::increaseVolume:
    case MenuCommand::decreaseVolume:
    case MenuCommand::shuffleOn:
    case MenuCommand::shuffleOff:
    case MenuCommand::repeatOff:
    case MenuCommand::repeatAll:
    case MenuCommand::repeatOne:
    case MenuCommand::newPlaylist:
    case MenuCommand::newPlaylistFromSelection:
    case MenuCommand::duplicatePlaylist:
    case MenuCommand::renamePlaylist:
    case MenuCommand::deletePlaylist:
    case MenuCommand::exportPlaylist:
    case MenuCommand::clearArtworkCaches:
    case MenuCommand::reimportLibrary:
    case MenuCommand::restoreFromBackup:
    case MenuCommand::organizeFolder:
    case MenuCommand::quit:
        return true;
    case MenuCommand::openSettings:
        // Either route is enough: a bridged plug-in window or the program's own. perform() tries
        // them in the same order.
        return (services_.inspector && services_.inspector->settings() && services_.inspector->settings()->isBridged())
               || hasWindowFor(".settings");
    case MenuCommand::exportDiagnostics:
        return !services_.library.expired();
    case MenuCommand::openWhatsNew:
        return bool(services_.openWhatsNew);
    case MenuCommand::restoreFromDevice:
        return bool(services_.restoreFromDevice);
    case MenuCommand::checkForUpdates:
        // Stricter than perform(), which asks only for the bridge: the command is offered only
        // while an updater is available.
        return services_.inspector && services_.inspector->bridge() && services_.inspector->bridge()->isUpdaterAvailable();
    case MenuCommand::toggleUpNextPanel:
        return services_.inspector && services_.inspector->upNext() && services_.inspector->upNext()->isBridged();
    case MenuCommand::closeWindow:
        return bool(services_.closeWindow);
    case MenuCommand::showMainWindow:
        return bool(services_.showMainWindow);
    case MenuCommand::minimizeWindow:
        return bool(services_.minimizeWindow);
    case MenuCommand::showCarScreen:
        return bool(services_.showCarScreen);
    case MenuCommand::importMusic:
    case MenuCommand::importFolder:
    case MenuCommand::importPlaylist:
        return bool(services_.openFiles);
    case MenuCommand::addRemoteFolder:
        return bool(services_.connectFolder);
    case MenuCommand::toggleWatchSync:
    case MenuCommand::chooseWatchMusic:
        // The inner expression is false both when no function was supplied and when the function
        // returns nothing; the watch commands then decide from that.
        return WatchMenuCommands::canPerform(command, services_.watchSync && services_.watchSync());
    // The browser server's switch while the program runs one; its address while it has one.
    case MenuCommand::toggleFileServer:
        return !services_.fileServer.expired();
    case MenuCommand::copyFileServerAddress: {
        const auto server = services_.fileServer.lock();
        return server && server->address().has_value();
    }
    // The setting alone: the running manager follows it.
    case MenuCommand::toggleNearbySharing:
        return true;
    case MenuCommand::addNearbyDevice:
        return bool(nearbyManager());
    case MenuCommand::renamePeer:
        return true;
    // Nothing in this program carries these out.
    case MenuCommand::openMobileEdition:
    case MenuCommand::openCommunity:
    case MenuCommand::sendFeedback:
    case MenuCommand::importSystemPlaylists:
        return false;
    }
    return false;
}

// Gives the manager only while sharing is switched on, even if the service could supply one.
// Callers have to expect null.
std::shared_ptr<Multipeer::MultipeerManager> MenuActions::nearbyManager() const
{
    // A manager that is not sharing reaches no one.
    if (!services_.nearbyManager || !VeskKitCore::Defaults::boolFor(DefaultsKey::enableMultipeer()))
        return nullptr;
    return services_.nearbyManager();
}

// The dialog stays open after this method returns, and this object may be gone before the user
// chooses. The weak pointer makes a late choice do nothing, and openFiles is tested at that
// moment, not when the dialog opens.
void MenuActions::pickFilesToImport(ImportFilePicker::Kind kind)
{
    std::weak_ptr<MenuActions> weak = weak_from_this();
    ImportFilePicker::open(services_.dialogParent, kind, [weak](const QStringList& files) {
        if (const auto self = weak.lock(); self && self->services_.openFiles)
            self->services_.openFiles(files);
    });
}

// Works like pickFilesToImport(), but the receiver takes a single path, so the first chosen folder
// is passed on and an empty list is ignored.
void MenuActions::pickFolderToConnect()
{
    std::weak_ptr<MenuActions> weak = weak_from_this();
    ImportFilePicker::open(services_.dialogParent, ImportFilePicker::Kind::folderSource, [weak](const QStringList& folders) {
        if (const auto self = weak.lock(); self && self->services_.connectFolder && !folders.isEmpty())
            self->services_.connectFolder(folders.front());
    });
}

// Carries out one command. It does not rely on answers() having been asked: services can go away
// between showing the menu and the click, so the branches test again what they need. Like
// answers(), it has no default, so a new command has to be placed by hand.
void MenuActions::perform(MenuCommand command)
{
    // Locked once for the whole call, so a player or library found here stays alive until the
    // command is done.
    const auto player = services_.player.lock();
    const auto library = services_.library.lock();
    switch (command) {
    case MenuCommand::afterRepeatSong:
    case MenuCommand::afterPause:
    case MenuCommand::afterContinueAlbum:
    case MenuCommand::afterShuffleArtist:
    case MenuCommand::afterShuffleAll:
        return performAfterSong(command);
    case MenuCommand::afterPlayPlaylist:
    case MenuCommand::afterShufflePlaylist:
        return; // they need their playlist: performOnPlaylist
    case MenuCommand::goToArtists:
    case MenuCommand::goToAlbums:
    case MenuCommand::goToSongs:
    case MenuCommand::goToGenres:
    case MenuCommand::goToComposers:
    case MenuCommand::goToYears:
    case MenuCommand::goToNowPlaying:
    case MenuCommand::showUpNext:
    case MenuCommand::toggleInspector:
    case MenuCommand::openSearch:
    case MenuCommand::goToNextItem:
    case MenuCommand::goToPreviousItem:
    case MenuCommand::addToPlaylist:
    case MenuCommand::goToAlbum:
    case MenuCommand::goToArtist:
    case MenuCommand::showImportHelp:
    case MenuCommand::showTransfers: {
        // One list for both the question and the action, so the window performs on exactly the
        // songs it accepted.
        const SongList songs = targetSongs();
        if (WindowCommandAnswering* main = window(); main && main->answers(command, songs))
            main->perform(command, songs);
        return;
    }
    case MenuCommand::playSong:
    case MenuCommand::playNext:
    case MenuCommand::playLater:
    case MenuCommand::likeSong:
    case MenuCommand::skipWhenShuffling:
    case MenuCommand::hideFromLibrary:
    case MenuCommand::deleteFromLibrary:
    case MenuCommand::deleteSong:
    case MenuCommand::getInfo:
    case MenuCommand::showInFinder:
        return performOnSongs(command, targetSongs());
    case MenuCommand::toggleFileServer: {
        const auto server = services_.fileServer.lock();
        // Flips the setting according to what the server is really doing. A missing server counts
        // as off, so the result is then "enabled".
        FileServer::FileServerSwitch::setEnabled(!(server && server->isOn()));
        return;
    }
    case MenuCommand::copyFileServerAddress:
        if (const auto server = services_.fileServer.lock(); server && server->address())
            QGuiApplication::clipboard()->setText(server->address()->toString());
        return;
    case MenuCommand::addNearbyDevice: {
        // "host", "host:port" or "[v6]:port"; the usual port when none is given.
        const TextPrompt::Texts texts{QStringLiteral("Multipeer.AddByAddress.Title"), QStringLiteral("Multipeer.AddByAddress.Message"),
                                      QStringLiteral("Multipeer.AddByAddress.Invalid"), QStringLiteral("Multipeer.AddByAddress.Add")};
        // The prompt outlives this call, so it holds the manager weakly. The function returns
        // false when the text does not parse as an address. A valid address returns true even if
        // the manager has gone by then, in which case no peer is added.
        TextPrompt::open(services_.dialogParent, texts, {}, [weak = std::weak_ptr(nearbyManager())](const QString& text) {
            const std::optional<Nearby::PeerAddress> address =
                Nearby::parsePeerAddress(text.trimmed(), Multipeer::MultipeerCommunicator::defaultPort);
            if (!address)
                return false;
            if (const auto manager = weak.lock())
                manager->addPeer(*address);
            return true;
        });
        return;
    }
    case MenuCommand::renamePeer: {
        // The running manager follows the setting and announces the new name.
        const TextPrompt::Texts texts{QStringLiteral("Multipeer.PeerName"), QStringLiteral("Multipeer.PeerName.Explainer"),
                                      QStringLiteral("Multipeer.Name.Invalid.Message"), QStringLiteral("Multipeer.PeerName.Save")};
        // Starts from the current name and returns the result of saving, so the name's rules stay
        // in PeerName.
        TextPrompt::open(services_.dialogParent, texts, Multipeer::PeerName::current(),
                         [](const QString& name) { return Multipeer::PeerName::save(name); });
        return;
    }
    case MenuCommand::toggleNearbySharing:
        VeskKitCore::Defaults::setBool(!VeskKitCore::Defaults::boolFor(DefaultsKey::enableMultipeer()), DefaultsKey::enableMultipeer());
        return;
    case MenuCommand::playPause:
        return PlayActions(services_.player).playPauseToggle();
    case MenuCommand::stop:
        if (player)
            player->stop();
        return;
    case MenuCommand::nextTrack:
        if (player)
            player->skipToNext(false);
        return;
    case MenuCommand::previousTrack:
        return PlayActions(services_.player).previous();
    case MenuCommand::shuffleAll:
        if (player)
            player->shufflePlayAll(nullptr, false);
        return;
    case MenuCommand::increaseVolume:
        return adjustVolume(volumeStep);
    case MenuCommand::decreaseVolume:
        return adjustVolume(-volumeStep);
    case MenuCommand::shuffleOn:
    case MenuCommand::shuffleOff:
        if (player)
            player->queue().setShuffleEnabled(command == MenuCommand::shuffleOn);
        return;
    case MenuCommand::repeatOff:
    case MenuCommand::repeatAll:
    case MenuCommand::repeatOne:
        // Any command of this group other than repeatOne and repeatAll means off.
        if (player)
            player->queue().setRepeatMode(command == MenuCommand::repeatOne   ? RepeatMode::one
                                          : command == MenuCommand::repeatAll ? RepeatMode::all
                                                                              : RepeatMode::off);
        return;
    case MenuCommand::openEqualizer:
    case MenuCommand::about:
    case MenuCommand::openDebugView:
        return openWindow(windowSuffixFor(command));
    case MenuCommand::openAcknowledgements:
        // The title is looked up at each opening, while resourceName picks the page for the shared
        // help window.
        return openWindow(".helpweb", {{QStringLiteral("resourceName"), QStringLiteral("acknowledgements")},
                                       {QStringLiteral("title"),
                                        VeskKitCore::localizedString(QStringLiteral("About.Acknowledgements"),
                                                                     QStringLiteral("About"))}});
    case MenuCommand::openTolvaGuide:
        return openWindow(".helpweb",
                          {{QStringLiteral("resourceName"), QStringLiteral("tips")},
                           {QStringLiteral("title"),
                            VeskKitCore::localizedString(QStringLiteral("Help.TolvaGuide"), QStringLiteral("About"))}});
    case MenuCommand::exportDiagnostics:
        return DiagnosticsExport::start(services_.dialogParent, services_.library);
    case MenuCommand::openWhatsNew:
        if (services_.openWhatsNew)
            services_.openWhatsNew();
        return;
    case MenuCommand::restoreFromDevice:
        if (services_.restoreFromDevice)
            services_.restoreFromDevice();
        return;
    case MenuCommand::openSettings:
        // The same test as in answers(); if the plug-in's window is not bridged, the program's own
        // one is opened instead.
        if (services_.inspector && services_.inspector->settings() && services_.inspector->settings()->isBridged())
            services_.inspector->openSettings();
        else // the program's own window when no plug-in window is bound
            openWindow(".settings");
        return;
    case MenuCommand::checkForUpdates:
        if (services_.inspector && services_.inspector->bridge())
            services_.inspector->bridge()->checkForUpdates();
        return;
    case MenuCommand::toggleUpNextPanel:
        if (services_.inspector && services_.inspector->upNext())
            services_.inspector->upNext()->togglePanel();
        return;
    case MenuCommand::closeWindow:
        if (services_.closeWindow)
            services_.closeWindow();
        return;
    case MenuCommand::showMainWindow:
        if (services_.showMainWindow)
            services_.showMainWindow();
        return;
    case MenuCommand::minimizeWindow:
        if (services_.minimizeWindow)
            services_.minimizeWindow();
        return;
    case MenuCommand::showCarScreen:
        if (services_.showCarScreen)
            services_.showCarScreen();
        return;
    case MenuCommand::importMusic:
        return pickFilesToImport(ImportFilePicker::Kind::music);
    case MenuCommand::importFolder:
        return pickFilesToImport(ImportFilePicker::Kind::musicFolder);
    case MenuCommand::importPlaylist:
        return pickFilesToImport(ImportFilePicker::Kind::playlist);
    case MenuCommand::addRemoteFolder:
        return pickFolderToConnect();
    case MenuCommand::toggleWatchSync:
    case MenuCommand::chooseWatchMusic:
        // The watch service may be null here, as may the library; both are handed over as they
        // are.
        return WatchMenuCommands::perform(command, services_.watchSync ? services_.watchSync() : nullptr, library,
                                          services_.dialogParent);
    case MenuCommand::newPlaylist:
    case MenuCommand::newPlaylistFromSelection:
    case MenuCommand::duplicatePlaylist:
    case MenuCommand::renamePlaylist:
    case MenuCommand::deletePlaylist:
    case MenuCommand::exportPlaylist:
        return performPlaylistCommand(command);
    case MenuCommand::clearArtworkCaches:
        // The image manager can exist without a cache manager, so both are tested.
        if (const auto images = services_.images.lock(); images && images->cacheManager())
            images->cacheManager()->clearAll();
        return;
    case MenuCommand::reimportLibrary:
        if (library)
            library->updates().requestUpdate(true, false, false, false);
        return;
    case MenuCommand::restoreFromBackup:
        if (const auto recovery = services_.recovery.lock())
            recovery->showRestoreFromBackup();
        return;
    case MenuCommand::organizeFolder:
        if (const auto importer = services_.importer.lock())
            importer->organizeLibraryFolder();
        return;
    case MenuCommand::quit:
        return QCoreApplication::quit();
    case MenuCommand::openMobileEdition:
    case MenuCommand::openCommunity:
    case MenuCommand::sendFeedback:
    case MenuCommand::importSystemPlaylists:
        return; // not answered
    }
}

// Runs a command on the given songs and does nothing for an empty list, which is why answers() can
// offer these commands at any time. The three toggles use the same all() test as the check marks
// in menuState().
void MenuActions::performOnSongs(MenuCommand command, const SongList& songs)
{
    if (songs.empty())
        return;
    const auto actions = services_.libraryActions.lock();
    switch (command) {
    case MenuCommand::playSong:
        return PlayActions(services_.player).play(songs, PlayActions::PlayWhen::now, false);
    case MenuCommand::playNext:
        return PlayActions(services_.player).play(songs, PlayActions::PlayWhen::next, false);
    case MenuCommand::playLater:
        return PlayActions(services_.player).play(songs, PlayActions::PlayWhen::later, false);
    case MenuCommand::likeSong:
        if (actions)
            actions->setFavorite(!all(songs, [](const Song& song) { return song.isFavorite(); }), songs);
        return;
    case MenuCommand::skipWhenShuffling:
        if (actions)
            actions->setSkipWhenShuffling(!all(songs, [](const Song& song) { return song.skipWhenShuffling(); }),
                                          songs);
        return;
    case MenuCommand::hideFromLibrary:
        if (actions)
            actions->setHidden(!all(songs, [](const Song& song) { return song.isHidden(); }), songs);
        return;
    case MenuCommand::getInfo: {
        // Identifiers and songs are gathered in one loop, so the same position in both lists means
        // the same song.
        QStringList identifiers;
        QVariantList list;
        for (const SongPtr& song : songs) {
            identifiers << song->identifier();
            list << QVariant::fromValue(song);
        }
        // The songs themselves travel beside their identifiers, so the window reads no database.
        return openWindow(".getinfo",
                          {{QStringLiteral("songIdentifiers"), identifiers}, {QStringLiteral("songs"), list}});
    }
    case MenuCommand::showInFinder: {
        // The file manager selects the files; without one on the bus, the first file's folder opens.
        QStringList paths;
        // Songs whose address is not a local file are left out, and if none remain nothing opens.
        // The fallback folder is therefore that of the first local song, not necessarily of the
        // first song selected.
        for (const SongPtr& song : songs)
            if (song->assetUrl().isLocalFile())
                paths << song->assetUrl().toLocalFile();
        if (!paths.isEmpty())
            FileReveal().reveal(paths, QFileInfo(paths.front()).absolutePath());
        return;
    }
    case MenuCommand::deleteSong:
    case MenuCommand::deleteFromLibrary: {
        // deleteSong depends on what is on show: with an active UserPlaylist the songs only leave
        // that playlist. With another kind of playlist, or none, it takes the library branch, just
        // as deleteFromLibrary does in every case. Changing this condition decides whether songs
        // are lost from the library.
        const auto user = std::dynamic_pointer_cast<UserPlaylist>(activePlaylist_.lock());
        if (command == MenuCommand::deleteSong && user)
            user->removeSongs(songs);
        else if (const auto library = services_.library.lock())
            library->mutations().deleteSongs(songs); // asks first
        return;
    }
    default:
        return;
    }
}

// Handles the playlist commands in two groups: making a new one needs no active playlist, while
// the rest act on the active one and do nothing once it has expired.
void MenuActions::performPlaylistCommand(MenuCommand command)
{
    const auto playlists = services_.playlists.lock();
    if (!playlists)
        return;
    if (command == MenuCommand::newPlaylist) {
        // The empty list means the new playlist starts without songs.
        playlists->showNewPlaylistAlert({});
        return;
    }
    if (command == MenuCommand::newPlaylistFromSelection) {
        // The songs the user selected: the play queue is not a selection.
        if (!focusSelectedSongs_.empty())
            playlists->showNewPlaylistAlert(focusSelectedSongs_);
        return;
    }
    const PlaylistPtr playlist = activePlaylist_.lock();
    // Export accepts any active playlist. Duplicating, renaming and deleting need a UserPlaylist,
    // so for other types this pointer is null and they do nothing.
    const auto user = std::dynamic_pointer_cast<UserPlaylist>(playlist);
    if (command == MenuCommand::exportPlaylist && playlist)
        playlists->exportM3U(*playlist);
    else if (command == MenuCommand::duplicatePlaylist && user)
        playlists->duplicatePlaylist(*user);
    else if (command == MenuCommand::renamePlaylist && user)
        playlists->showRenameAlert(user);
    else if (command == MenuCommand::deletePlaylist && user)
        playlists->showDeleteAlert(user);
}

// Clears what is upcoming before adding; the other way round, the new songs would be cleared as
// well. Callers make sure the list is worth it, because an empty one would just leave nothing
// upcoming.
void MenuActions::replaceUpcoming(const SongList& songs)
{
    if (const auto player = services_.player.lock()) {
        player->queue().clearUpcoming();
        player->queue().add(songs, true, true);
    }
}

// Decides what follows the current song, either through the queue's and player's modes or by
// replacing the upcoming songs. The commands that need a playlist go through performOnPlaylist()
// instead.
void MenuActions::performAfterSong(MenuCommand command)
{
    const auto player = services_.player.lock();
    if (!player)
        return;
    Queue& queue = player->queue();
    switch (command) {
    case MenuCommand::afterRepeatSong:
        // The setting is switched on in both directions and is not switched off again when the
        // mode goes back to off.
        VeskKitCore::Defaults::setBool(true, DefaultsKey::allowsRepeatOne());
        // Works as a toggle that remembers no earlier mode: all becomes one, and a second call
        // gives off, not all.
        queue.setRepeatMode(queue.repeatMode() == RepeatMode::one ? RepeatMode::off : RepeatMode::one);
        return;
    case MenuCommand::afterPause:
        return player->setPauseAfterCurrentSong();
    case MenuCommand::afterContinueAlbum:
        // Being in an album is enough here; the stricter test, that the album lists the song, is
        // made in afterSongState().
        if (const SongPtr current = player->currentSong(); current && current->album())
            PlayActions(services_.player, services_.alerts).continueAlbum(current->album(), false);
        return;
    case MenuCommand::afterShuffleArtist: {
        const SongPtr current = player->currentSong();
        const ArtistPtr artist = current ? current->albumArtist() : nullptr;
        // With fewer than two songs there is nothing to shuffle, and the upcoming songs are left
        // as they were.
        if (artist && artist->songs().size() >= 2)
            replaceUpcoming(shuffled(artist->songs()));
        return;
    }
    case MenuCommand::afterShuffleAll:
        if (const auto library = services_.library.lock()) {
            // The count is tested before the queue is touched, so a library with one shuffleable
            // song keeps its upcoming songs.
            const SongList songs = library->lists().shuffleableSongRecords();
            if (songs.size() >= 2)
                replaceUpcoming(shuffled(songs));
        }
        return;
    default:
        return;
    }
}

// Plays one of the playlists listed by the last afterSongState(), in order or shuffled. The index
// refers to that snapshot, so playlists added, removed or edited since then do not shift it. Other
// commands, or a missing player, are ignored.
void MenuActions::performOnPlaylist(MenuCommand command, std::size_t playlist)
{
    const bool shuffle = command == MenuCommand::afterShufflePlaylist;
    if ((!shuffle && command != MenuCommand::afterPlayPlaylist) || !services_.player.lock())
        return;
    // The range test must come first, as it guards the access after it: with three playlists,
    // index 3 stops here. An empty playlist is refused too, since it would clear the upcoming
    // songs and add none.
    if (playlist >= afterSongPlaylists_.size() || afterSongPlaylists_[playlist].empty())
        return;
    // A copy, so the songs stay valid even if the snapshot is refilled while the queue is
    // changing.
    const SongList songs = afterSongPlaylists_[playlist];
    replaceUpcoming(shuffle ? shuffled(songs) : songs);
}

} // namespace Tolva
