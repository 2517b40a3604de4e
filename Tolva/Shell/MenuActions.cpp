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
#include <QGuiApplication>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <random>

namespace Tolva {

namespace {

template <class Flag>
bool all(const SongList& songs, Flag flag)
{
    return !songs.empty() && std::all_of(songs.begin(), songs.end(), [&](const SongPtr& song) { return song && flag(*song); });
}

SongList shuffled(SongList songs)
{
    std::shuffle(songs.begin(), songs.end(), std::random_device{});
    return songs;
}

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

SongList MenuActions::targetSongs() const
{
    if (!focusSelectedSongs_.empty())
        return focusSelectedSongs_;
    if (const auto player = services_.player.lock())
        if (SongPtr current = player->currentSong())
            return {current};
    return {};
}

bool MenuActions::setActivePlaylist(const PlaylistPtr& playlist, const void* page)
{
    if (!playlist) {
        if (page != activePlaylistPage_)
            return false;
        activePlaylistPage_ = nullptr;
        const bool had = !activePlaylist_.expired();
        activePlaylist_.reset();
        return had;
    }
    activePlaylistPage_ = page;
    const bool changed = activePlaylist_.lock() != playlist;
    activePlaylist_ = playlist;
    return changed;
}

MenuModel::MenuState MenuActions::menuState() const
{
    MenuModel::MenuState state;
    const SongList songs = targetSongs();
    state.targetSongCount = int(songs.size());
    state.selectionIsEmpty = focusSelectedSongs_.empty();
    state.allLiked = all(songs, [](const Song& song) { return song.isFavorite(); });
    state.allSkipWhenShuffling = all(songs, [](const Song& song) { return song.skipWhenShuffling(); });
    state.allHidden = all(songs, [](const Song& song) { return song.isHidden(); });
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
        state.fileServerAddress = server->address().value_or(QUrl()).toString();
    }
    state.nearbyOn = VeskKitCore::Defaults::boolFor(DefaultsKey::enableMultipeer());
    state.watchSyncOn = WatchMenuCommands::isOn();
    return state;
}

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
            state.currentSongHasAlbum = std::find(songs.begin(), songs.end(), current) != songs.end();
        }
        if (const ArtistPtr artist = current->albumArtist())
            state.currentSongArtistHasManySongs = artist->songs().size() > 1;
    }
    afterSongPlaylists_.clear();
    if (const auto library = services_.library.lock())
        for (const PlaylistPtr& playlist : library->playlists())
            if (playlist) {
                afterSongPlaylists_.push_back(playlist->songs());
                state.playlists.push_back({playlist->name().value_or(QString()), int(afterSongPlaylists_.back().size())});
            }
    return state;
}

void MenuActions::adjustVolume(float delta)
{
    const auto player = services_.player.lock();
    if (!player)
        return;
    const float volume = std::clamp(player->volume() + delta, 0.0f, 1.0f);
    player->setVolume(volume);
    VeskKitCore::Defaults::setDouble(volume, DefaultsKey::macVolume());
}

void MenuActions::openWindow(const char* suffix, const QVariantMap& userInfo)
{
    if (services_.windows)
        services_.windows->open(CoreLabels::reverseDomainPrefix() + QLatin1String(suffix), userInfo);
}

namespace {

// Commands that open a window of their own, by the activity's suffix.
struct WindowActivity {
    const char* command;
    const char* suffix;
};
constexpr WindowActivity windowCommands[] = {
    {"openEqualizer", ".equalizer"}, {"about", ".about"}, {"openAcknowledgements", ".helpweb"}, {"getInfo", ".getinfo"},
    {"openTolvaGuide", ".helpweb"}, {"openDebugView", ".diagnostics"}};

const char* windowSuffixFor(const QString& command)
{
    for (const WindowActivity& window : windowCommands)
        if (command == QLatin1String(window.command))
            return window.suffix;
    return nullptr;
}

// Commands carried out here whatever the moment (each does nothing when it has nothing to act on).
const QSet<QString>& directCommands()
{
    static const QSet<QString> commands = {
        QStringLiteral("playSong"), QStringLiteral("playNext"), QStringLiteral("playLater"), QStringLiteral("likeSong"),
        QStringLiteral("skipWhenShuffling"), QStringLiteral("hideFromLibrary"), QStringLiteral("deleteFromLibrary"),
        QStringLiteral("deleteSong"), QStringLiteral("showInFinder"), QStringLiteral("playPause"), QStringLiteral("stop"),
        QStringLiteral("nextTrack"), QStringLiteral("previousTrack"), QStringLiteral("shuffleAll"),
        QStringLiteral("increaseVolume"), QStringLiteral("decreaseVolume"), QStringLiteral("shuffleOn"),
        QStringLiteral("shuffleOff"), QStringLiteral("repeatOff"), QStringLiteral("repeatAll"), QStringLiteral("repeatOne"),
        QStringLiteral("newPlaylist"), QStringLiteral("newPlaylistFromSelection"), QStringLiteral("duplicatePlaylist"),
        QStringLiteral("renamePlaylist"), QStringLiteral("deletePlaylist"), QStringLiteral("exportPlaylist"),
        QStringLiteral("clearArtworkCaches"), QStringLiteral("reimportLibrary"), QStringLiteral("restoreFromBackup"),
        QStringLiteral("organizeFolder"), QStringLiteral("quit")};
    return commands;
}

} // namespace

bool MenuActions::answers(const QString& command) const
{
    if (command.startsWith(QLatin1String("after")))
        return bool(services_.player.lock());
    if (const std::optional<WindowCommand> asked = windowCommandNamed(command)) {
        WindowCommandAnswering* main = window();
        return main && main->answers(*asked, targetSongs());
    }
    if (const char* suffix = windowSuffixFor(command))
        return services_.windows && services_.windows->hasFactoryFor(CoreLabels::reverseDomainPrefix() + QLatin1String(suffix));
    if (directCommands().contains(command))
        return true;
    const auto is = [&](const char* name) { return command == QLatin1String(name); };
    if (is("openSettings"))
        return (services_.inspector && services_.inspector->settings() && services_.inspector->settings()->isBridged())
               || (services_.windows && services_.windows->hasFactoryFor(CoreLabels::reverseDomainPrefix() + QLatin1String(".settings")));
    if (is("exportDiagnostics"))
        return !services_.library.expired();
    if (is("openWhatsNew"))
        return bool(services_.openWhatsNew);
    if (is("restoreFromDevice"))
        return bool(services_.restoreFromDevice);
    if (is("checkForUpdates"))
        return services_.inspector && services_.inspector->bridge() && services_.inspector->bridge()->isUpdaterAvailable();
    if (is("toggleUpNextPanel"))
        return services_.inspector && services_.inspector->upNext() && services_.inspector->upNext()->isBridged();
    if (is("closeWindow"))
        return bool(services_.closeWindow);
    if (is("showMainWindow"))
        return bool(services_.showMainWindow);
    if (is("minimizeWindow"))
        return bool(services_.minimizeWindow);
    if (is("showCarScreen"))
        return bool(services_.showCarScreen);
    if (is("importMusic") || is("importFolder") || is("importPlaylist"))
        return bool(services_.openFiles);
    if (is("addRemoteFolder"))
        return bool(services_.connectFolder);
    if (WatchMenuCommands::handles(command))
        return WatchMenuCommands::canPerform(command, services_.watchSync && services_.watchSync());
    // The browser server's switch while the program runs one; its address while it has one.
    if (is("toggleFileServer"))
        return !services_.fileServer.expired();
    if (is("copyFileServerAddress")) {
        const auto server = services_.fileServer.lock();
        return server && server->address().has_value();
    }
    // The setting alone: the running manager follows it.
    if (is("toggleNearbySharing"))
        return true;
    if (is("addNearbyDevice"))
        return bool(nearbyManager());
    if (is("renamePeer"))
        return true;
    return false;
}

std::shared_ptr<Multipeer::MultipeerManager> MenuActions::nearbyManager() const
{
    // A manager that is not sharing reaches no one.
    if (!services_.nearbyManager || !VeskKitCore::Defaults::boolFor(DefaultsKey::enableMultipeer()))
        return nullptr;
    return services_.nearbyManager();
}

void MenuActions::pickFilesToImport(ImportFilePicker::Kind kind)
{
    std::weak_ptr<MenuActions> weak = weak_from_this();
    ImportFilePicker::open(services_.dialogParent, kind, [weak](const QStringList& files) {
        if (const auto self = weak.lock(); self && self->services_.openFiles)
            self->services_.openFiles(files);
    });
}

void MenuActions::pickFolderToConnect()
{
    std::weak_ptr<MenuActions> weak = weak_from_this();
    ImportFilePicker::open(services_.dialogParent, ImportFilePicker::Kind::folderSource, [weak](const QStringList& folders) {
        if (const auto self = weak.lock(); self && self->services_.connectFolder && !folders.isEmpty())
            self->services_.connectFolder(folders.front());
    });
}

void MenuActions::perform(const QString& command)
{
    const auto player = services_.player.lock();
    const auto library = services_.library.lock();
    const auto is = [&](const char* name) { return command == QLatin1String(name); };

    if (command.startsWith(QLatin1String("after")))
        return performAfterSong(command);
    const SongList songs = targetSongs();
    if (const std::optional<WindowCommand> asked = windowCommandNamed(command)) {
        if (WindowCommandAnswering* main = window(); main && main->answers(*asked, songs))
            main->perform(*asked, songs);
        return;
    }
    if (is("playSong") || is("playNext") || is("playLater") || is("likeSong") || is("skipWhenShuffling")
        || is("hideFromLibrary") || is("deleteFromLibrary") || is("deleteSong") || is("getInfo") || is("showInFinder"))
        return performOnSongs(command, songs);

    if (is("toggleFileServer")) {
        const auto server = services_.fileServer.lock();
        FileServer::FileServerSwitch::setEnabled(!(server && server->isOn()));
    } else if (is("copyFileServerAddress")) {
        if (const auto server = services_.fileServer.lock(); server && server->address())
            QGuiApplication::clipboard()->setText(server->address()->toString());
    } else if (is("addNearbyDevice")) {
        // "host", "host:port" or "[v6]:port"; the usual port when none is given.
        const TextPrompt::Texts texts{QStringLiteral("Multipeer.AddByAddress.Title"), QStringLiteral("Multipeer.AddByAddress.Message"),
                                      QStringLiteral("Multipeer.AddByAddress.Invalid"), QStringLiteral("Multipeer.AddByAddress.Add")};
        TextPrompt::open(services_.dialogParent, texts, {}, [weak = std::weak_ptr(nearbyManager())](const QString& text) {
            const std::optional<Nearby::PeerAddress> address =
                Nearby::parsePeerAddress(text.trimmed(), Multipeer::MultipeerCommunicator::defaultPort);
            if (!address)
                return false;
            if (const auto manager = weak.lock())
                manager->addPeer(*address);
            return true;
        });
    } else if (is("renamePeer")) {
        // The running manager follows the setting and announces the new name.
        const TextPrompt::Texts texts{QStringLiteral("Multipeer.PeerName"), QStringLiteral("Multipeer.PeerName.Explainer"),
                                      QStringLiteral("Multipeer.Name.Invalid.Message"), QStringLiteral("Multipeer.PeerName.Save")};
        TextPrompt::open(services_.dialogParent, texts, Multipeer::PeerName::current(),
                         [](const QString& name) { return Multipeer::PeerName::save(name); });
    } else if (is("toggleNearbySharing")) {
        VeskKitCore::Defaults::setBool(!VeskKitCore::Defaults::boolFor(DefaultsKey::enableMultipeer()), DefaultsKey::enableMultipeer());
    } else if (is("playPause"))
        PlayActions(services_.player).playPauseToggle();
    else if (is("stop") && player)
        player->stop();
    else if (is("nextTrack") && player)
        player->skipToNext(false);
    else if (is("previousTrack"))
        PlayActions(services_.player).previous();
    else if (is("shuffleAll") && player)
        player->shufflePlayAll(nullptr, false);
    else if (is("increaseVolume"))
        adjustVolume(volumeStep);
    else if (is("decreaseVolume"))
        adjustVolume(-volumeStep);
    else if ((is("shuffleOn") || is("shuffleOff")) && player)
        player->queue().setShuffleEnabled(is("shuffleOn"));
    else if ((is("repeatOff") || is("repeatAll") || is("repeatOne")) && player)
        player->queue().setRepeatMode(is("repeatOne") ? RepeatMode::one : is("repeatAll") ? RepeatMode::all : RepeatMode::off);
    else if (is("openEqualizer"))
        openWindow(".equalizer");
    else if (is("about"))
        openWindow(".about");
    else if (is("openDebugView"))
        openWindow(".diagnostics");
    else if (is("openAcknowledgements"))
        openWindow(".helpweb", {{QStringLiteral("resourceName"), QStringLiteral("acknowledgements")},
                                {QStringLiteral("title"), VeskKitCore::localizedString(QStringLiteral("About.Acknowledgements"), QStringLiteral("About"))}});
    else if (is("exportDiagnostics"))
        DiagnosticsExport::start(services_.dialogParent, services_.library);
    else if (is("openWhatsNew") && services_.openWhatsNew)
        services_.openWhatsNew();
    else if (is("restoreFromDevice") && services_.restoreFromDevice)
        services_.restoreFromDevice();
    else if (is("openTolvaGuide"))
        openWindow(".helpweb", {{QStringLiteral("resourceName"), QStringLiteral("tips")},
                                {QStringLiteral("title"), VeskKitCore::localizedString(QStringLiteral("Help.TolvaGuide"), QStringLiteral("About"))}});
    else if (is("openSettings") && services_.inspector && services_.inspector->settings() && services_.inspector->settings()->isBridged())
        services_.inspector->openSettings();
    else if (is("openSettings")) // the program's own window when no plug-in window is bound
        openWindow(".settings");
    else if (is("checkForUpdates") && services_.inspector && services_.inspector->bridge())
        services_.inspector->bridge()->checkForUpdates();
    else if (is("toggleUpNextPanel") && services_.inspector && services_.inspector->upNext())
        services_.inspector->upNext()->togglePanel();
    else if (is("closeWindow") && services_.closeWindow)
        services_.closeWindow();
    else if (is("showMainWindow") && services_.showMainWindow)
        services_.showMainWindow();
    else if (is("minimizeWindow") && services_.minimizeWindow)
        services_.minimizeWindow();
    else if (is("showCarScreen") && services_.showCarScreen)
        services_.showCarScreen();
    else if (is("importMusic"))
        pickFilesToImport(ImportFilePicker::Kind::music);
    else if (is("importFolder"))
        pickFilesToImport(ImportFilePicker::Kind::musicFolder);
    else if (is("importPlaylist"))
        pickFilesToImport(ImportFilePicker::Kind::playlist);
    else if (is("addRemoteFolder"))
        pickFolderToConnect();
    else if (WatchMenuCommands::handles(command))
        WatchMenuCommands::perform(command, services_.watchSync ? services_.watchSync() : nullptr, library,
                                   services_.dialogParent);
    else if (is("newPlaylist") || is("newPlaylistFromSelection") || is("duplicatePlaylist") || is("renamePlaylist") ||
             is("deletePlaylist") || is("exportPlaylist"))
        performPlaylistCommand(command);
    else if (is("clearArtworkCaches")) {
        if (const auto images = services_.images.lock(); images && images->cacheManager())
            images->cacheManager()->clearAll();
    } else if (is("reimportLibrary") && library)
        library->updates().requestUpdate(true, false, false, false);
    else if (is("restoreFromBackup")) {
        if (const auto recovery = services_.recovery.lock())
            recovery->showRestoreFromBackup();
    } else if (is("organizeFolder")) {
        if (const auto importer = services_.importer.lock())
            importer->organizeLibraryFolder();
    } else if (is("quit"))
        QCoreApplication::quit();
}

void MenuActions::performOnSongs(const QString& command, const SongList& songs)
{
    if (songs.empty())
        return;
    const auto is = [&](const char* name) { return command == QLatin1String(name); };
    if (is("playSong") || is("playNext") || is("playLater"))
        PlayActions(services_.player).play(songs, is("playSong") ? PlayActions::PlayWhen::now
                                                  : is("playNext") ? PlayActions::PlayWhen::next : PlayActions::PlayWhen::later,
                                           false);
    else if (is("likeSong") || is("skipWhenShuffling") || is("hideFromLibrary")) {
        if (const auto actions = services_.libraryActions.lock()) {
            if (is("likeSong"))
                actions->setFavorite(!all(songs, [](const Song& song) { return song.isFavorite(); }), songs);
            else if (is("skipWhenShuffling"))
                actions->setSkipWhenShuffling(!all(songs, [](const Song& song) { return song.skipWhenShuffling(); }), songs);
            else
                actions->setHidden(!all(songs, [](const Song& song) { return song.isHidden(); }), songs);
        }
    }
    else if (is("getInfo")) {
        QStringList identifiers;
        QVariantList list;
        for (const SongPtr& song : songs) {
            identifiers << song->identifier();
            list << QVariant::fromValue(song);
        }
        // The songs themselves travel beside their identifiers, so the window reads no database.
        openWindow(".getinfo", {{QStringLiteral("songIdentifiers"), identifiers}, {QStringLiteral("songs"), list}});
    } else if (is("showInFinder")) {
        // The file manager selects the files; without one on the bus, the first file's folder opens.
        QStringList paths;
        for (const SongPtr& song : songs)
            if (song->assetUrl().isLocalFile())
                paths << song->assetUrl().toLocalFile();
        if (!paths.isEmpty())
            FileReveal().reveal(paths, QFileInfo(paths.front()).absolutePath());
    } else if (is("deleteSong") || is("deleteFromLibrary")) {
        const auto user = std::dynamic_pointer_cast<UserPlaylist>(activePlaylist_.lock());
        if (is("deleteSong") && user)
            user->removeSongs(songs);
        else if (const auto library = services_.library.lock())
            library->mutations().deleteSongs(songs); // asks first
    }
}

void MenuActions::performPlaylistCommand(const QString& command)
{
    const auto playlists = services_.playlists.lock();
    if (!playlists)
        return;
    const auto is = [&](const char* name) { return command == QLatin1String(name); };
    if (is("newPlaylist")) {
        playlists->showNewPlaylistAlert({});
        return;
    }
    if (is("newPlaylistFromSelection")) {
        // The songs the user selected: the play queue is not a selection.
        if (!focusSelectedSongs_.empty())
            playlists->showNewPlaylistAlert(focusSelectedSongs_);
        return;
    }
    const PlaylistPtr playlist = activePlaylist_.lock();
    const auto user = std::dynamic_pointer_cast<UserPlaylist>(playlist);
    if (is("exportPlaylist") && playlist)
        playlists->exportM3U(*playlist);
    else if (is("duplicatePlaylist") && user)
        playlists->duplicatePlaylist(*user);
    else if (is("renamePlaylist") && user)
        playlists->showRenameAlert(user);
    else if (is("deletePlaylist") && user)
        playlists->showDeleteAlert(user);
}

void MenuActions::performAfterSong(const QString& command)
{
    const auto player = services_.player.lock();
    if (!player)
        return;
    Queue& queue = player->queue();
    const auto replaceUpcoming = [&](const SongList& songs) {
        queue.clearUpcoming();
        queue.add(songs, true, true);
    };
    if (command == QLatin1String("afterRepeatSong")) {
        VeskKitCore::Defaults::setBool(true, DefaultsKey::allowsRepeatOne());
        queue.setRepeatMode(queue.repeatMode() == RepeatMode::one ? RepeatMode::off : RepeatMode::one);
    } else if (command == QLatin1String("afterPause")) {
        player->setPauseAfterCurrentSong();
    } else if (command == QLatin1String("afterContinueAlbum")) {
        if (const SongPtr current = player->currentSong(); current && current->album())
            PlayActions(services_.player, services_.alerts).continueAlbum(current->album(), false);
    } else if (command == QLatin1String("afterShuffleArtist")) {
        const SongPtr current = player->currentSong();
        const ArtistPtr artist = current ? current->albumArtist() : nullptr;
        if (artist && artist->songs().size() >= 2)
            replaceUpcoming(shuffled(artist->songs()));
    } else if (command == QLatin1String("afterShuffleAll")) {
        if (const auto library = services_.library.lock()) {
            const SongList songs = library->lists().shuffleableSongRecords();
            if (songs.size() >= 2)
                replaceUpcoming(shuffled(songs));
        }
    } else if (command.startsWith(QLatin1String("afterPlayPlaylist:")) || command.startsWith(QLatin1String("afterShufflePlaylist:"))) {
        bool ok = false;
        const qsizetype index = command.section(QLatin1Char(':'), 1).toLongLong(&ok);
        if (!ok || index < 0 || index >= qsizetype(afterSongPlaylists_.size()))
            return;
        const SongList songs = afterSongPlaylists_[std::size_t(index)];
        if (songs.empty())
            return;
        replaceUpcoming(command.startsWith(QLatin1String("afterShuffle")) ? shuffled(songs) : songs);
    }
}

} // namespace Tolva
