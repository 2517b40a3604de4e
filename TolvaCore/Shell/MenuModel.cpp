#include "TolvaCore/Shell/MenuModel.h"

#include "TolvaCore/Foundation/CoreLabels.h"
#include "TolvaCore/Shell/ApplicationConstants.h"

#include <algorithm>
#include <array>

namespace Tolva::MenuModel {

namespace {

Title t(const char* key, const char* table, const char* suffix = "")
{
    return {QString::fromUtf8(key), QString::fromUtf8(table), QString::fromUtf8(suffix), false, {}};
}

Title literal(const char* text)
{
    return {QString::fromUtf8(text), {}, {}, true, {}};
}

Item action(Title title, const char* command, bool enabled = true)
{
    Item item;
    item.title = std::move(title);
    item.command = QString::fromLatin1(command);
    item.enabled = enabled;
    return item;
}

Item keyCommand(Title title, const char* command, const char* key, unsigned modifiers)
{
    Item item = action(std::move(title), command);
    item.shortcut = KeyEquivalent{QString::fromUtf8(key), modifiers};
    return item;
}

Item checkable(Title title, const char* command, bool checked)
{
    Item item = action(std::move(title), command);
    item.checked = checked;
    return item;
}

// One of a group's exclusive choices (Shuffle and Repeat modes).
Item choice(Title title, const char* command, bool checked)
{
    Item item = checkable(std::move(title), command, checked);
    item.radio = true;
    return item;
}

Item submenu(Title title, std::vector<Group> groups)
{
    Item item;
    item.title = std::move(title);
    item.submenu = std::move(groups);
    return item;
}

Menu menu(const char* identifier, Title title, std::vector<Group> groups)
{
    return {QString::fromLatin1(identifier), std::move(title), std::move(groups)};
}

// The commands that act on the selected songs (else the current song).
constexpr std::array<const char*, 12> songCommands = {"playSong",     "playNext",     "playLater",        "likeSong",
                                                      "addToPlaylist", "getInfo",     "goToAlbum",        "goToArtist",
                                                      "showInFinder", "skipWhenShuffling", "hideFromLibrary", "deleteFromLibrary"};

bool isSongCommand(const QString& command)
{
    return std::any_of(songCommands.begin(), songCommands.end(),
                       [&](const char* name) { return command == QLatin1String(name); });
}

Menu applicationMenu()
{
    Title aboutTitle = t("About.App", "About");
    aboutTitle.argument = ApplicationConstants::appName();
    Item about = action(aboutTitle, "about");
    return menu("application", literal("Tolva"),
                {Group{{about, action(t("Check for Updates…", "Localizable"), "checkForUpdates")}},
                 Group{{keyCommand(t("Settings.Ellipsis", "Settings"), "openSettings", ",", command),
                        action(t("About.TolvaOniOS", "About"), "openMobileEdition")}},
                 Group{{keyCommand(t("Quit", "Localizable"), "quit", "Q", command)}}});
}

// The browser server's switch and, while it runs, its address (copied when chosen).
Group fileServerGroup(const MenuState& state)
{
    Group group{{checkable(t("Import.FileServer", "Import"), "toggleFileServer", state.fileServerOn)}};
    if (state.fileServerOn && !state.fileServerAddress.isEmpty()) {
        Title address = t("Import.FileServer.Address", "Import");
        address.argument = state.fileServerAddress;
        group.items.push_back(action(address, "copyFileServerAddress"));
    }
    return group;
}

// Nearby sharing's switch: until a settings window exists, the window's own way to turn it on.
Group nearbyGroup(const MenuState& state)
{
    return Group{{checkable(t("Multipeer.Enable", "Multipeer"), "toggleNearbySharing", state.nearbyOn),
                  action(t("Multipeer.AddByAddress", "Multipeer", "…"), "addNearbyDevice"),
                  action(t("Multipeer.PeerName", "Multipeer", "…"), "renamePeer"),
                  action(literal("Transfers"), "showTransfers")}};
}

// Watch sync's switch and what goes to the watch: until a settings window exists, the window's own way.
Group watchGroup(const MenuState& state)
{
    return Group{{checkable(t("WatchSync.Enable", "Settings"), "toggleWatchSync", state.watchSyncOn),
                  action(t("WatchSync.Choose", "Settings", "…"), "chooseWatchMusic")}};
}

Menu fileMenu(const MenuState& state)
{
    const bool user = state.activePlaylist == ActivePlaylist::user;
    const bool any = state.activePlaylist != ActivePlaylist::none;
    Item fromSelection = keyCommand(t("Playlist.NewFromSelection", "Playlist"), "newPlaylistFromSelection", "N",
                                    command | shift);
    fromSelection.validated = true;
    fromSelection.enabled = !state.selectionIsEmpty;
    Item deletePlaylist = action(t("Playlist.Delete", "Playlist", "…"), "deletePlaylist", user);
    deletePlaylist.destructive = true;
    return menu("file", t("File", "Metadata"),
                {Group{{keyCommand(t("Playlist.New", "Playlist"), "newPlaylist", "N", command), fromSelection}},
                 Group{{keyCommand(t("Import.AddFiles", "Import"), "importMusic", "O", command),
                        keyCommand(t("Import.AddFolder", "Import"), "importFolder", "O", command | shift),
                        action(t("Import.ImportPlaylist", "Import", "…"), "importPlaylist"),
                        action(t("Import.AddMusicToTolva", "Import", "…"), "showImportHelp")}},
                 fileServerGroup(state), nearbyGroup(state), watchGroup(state),
                 Group{{action(t("Playlist.Duplicate", "Playlist"), "duplicatePlaylist", user),
                        action(t("Playlist.Rename", "Playlist"), "renamePlaylist", user),
                        action(t("Export Playlist", "Library"), "exportPlaylist", any), deletePlaylist}},
                 Group{{keyCommand(t("Close", "Localizable"), "closeWindow", "W", command)}}});
}

Menu editMenu()
{
    return menu("edit", t("Edit", "Localizable"),
                {Group{{action(t("Undo", "Localizable"), "", false), action(t("Redo", "Localizable"), "", false)}},
                 Group{{keyCommand(t("Delete", "Localizable"), "deleteSong", "\b", none)}},
                 Group{{action(t("Select All", "Localizable"), "", false),
                        action(t("Deselect All", "Localizable"), "", false)}}});
}

Menu viewMenu()
{
    return menu("view", t("View", "Localizable"),
                {Group{{keyCommand(t("View.ShowUpNext", "PlayerView"), "showUpNext", "U", command | option)}}});
}

Menu songMenu(const MenuState& state)
{
    const bool songs = state.targetSongCount > 0;
    Item getInfo = keyCommand(t("Metadata.Edit", "Metadata"), "getInfo", "I", command);
    getInfo.validated = true;
    getInfo.enabled = songs;
    getInfo.alternateTitle = state.inspectorVisible ? t("Hide Inspector", "Localizable") : t("Show Inspector", "Localizable");
    getInfo.alternateCommand = QStringLiteral("toggleInspector");
    Item reveal = keyCommand(t("Show in Finder", "Localizable"), "showInFinder", "R", command | shift);
    reveal.validated = true;
    reveal.enabled = songs;
    Item remove = action(t("Delete", "Localizable", "…"), "deleteFromLibrary", songs);
    remove.destructive = true;
    return menu(
        "song", t("Song", "Library"),
        {Group{{action(t("Play", "PlayerView"), "playSong", songs), action(t("Play Next", "PlayerView"), "playNext", songs),
                action(t("Play Later", "PlayerView"), "playLater", songs)}},
         Group{{action(state.allLiked ? t("Liked.Dislike", "Library") : t("Liked.Like", "Library"), "likeSong", songs),
                action(t("Playlist.AddTo", "Playlist", "…"), "addToPlaylist", songs)}},
         Group{{getInfo}},
         Group{{action(t("Open Album", "Library"), "goToAlbum", songs),
                action(t("Go to Artist", "Library"), "goToArtist", songs), reveal}},
         Group{{action(state.allSkipWhenShuffling ? t("Settings.IncludeinShuffle", "Settings")
                                                  : t("Settings.SkipWhenShuffling", "Settings"),
                       "skipWhenShuffling", songs),
                action(state.allHidden ? t("Show in Library", "Library") : t("Hidden.fromLibrary", "Library"),
                       "hideFromLibrary", songs)}},
         Group{{remove}}});
}

Menu goMenu(const MenuState& state)
{
    std::vector<Group> groups = {
        Group{{keyCommand(t("Search", "Library"), "openSearch", "F", command)}},
        Group{{keyCommand(t("Artists", "Library"), "goToArtists", "1", command),
               keyCommand(t("Albums", "Library"), "goToAlbums", "2", command),
               keyCommand(t("Songs", "Library"), "goToSongs", "3", command),
               keyCommand(t("Genres", "Library"), "goToGenres", "4", command),
               keyCommand(t("Composers", "Library"), "goToComposers", "5", command),
               keyCommand(t("Years", "Library"), "goToYears", "6", command)}},
        Group{{keyCommand(t("Next Item", "Localizable"), "goToNextItem", "]", command),
               keyCommand(t("Previous Item", "Localizable"), "goToPreviousItem", "[", command)}},
        Group{{keyCommand(t("Now Playing", "PlayerView"), "goToNowPlaying", "9", command)}},
    };
    if (state.majorVersion >= 3)
        groups.push_back(
            Group{{keyCommand(t("Connections.AddRemoteFolder", "Multipeer"), "addRemoteFolder", "K", command)}});
    return menu("go", t("Go", "Localizable"), std::move(groups));
}

Menu playbackMenu(const MenuState& state)
{
    Item playPause = keyCommand(state.playing ? t("Pause", "PlayerView") : t("Play", "PlayerView"), "playPause", " ", none);
    playPause.validated = true;
    Item afterThisSong = submenu(t("After This Song", "PlayerView"), {});
    afterThisSong.buildsOnOpen = QStringLiteral("afterThisSong");
    return menu(
        "playback", t("Playback", "Settings"),
        {Group{{playPause, keyCommand(t("Stop", "PlayerView"), "stop", ".", command)}},
         Group{{keyCommand(t("Next", "PlayerView"), "nextTrack", "Right", command),
                keyCommand(t("Previous", "PlayerView"), "previousTrack", "Left", command)}},
         Group{{action(t("Shuffle All", "PlayerView"), "shuffleAll")}},
         Group{{keyCommand(t("Increase Volume", "PlayerView"), "increaseVolume", "Up", command),
                keyCommand(t("Decrease Volume", "PlayerView"), "decreaseVolume", "Down", command)}},
         Group{{submenu(t("Shuffle", "PlayerView"),
                        {Group{{choice(t("Off", "Localizable"), "shuffleOff", !state.shuffleEnabled),
                                choice(t("On", "Localizable"), "shuffleOn", state.shuffleEnabled)}}}),
                submenu(t("Repeat", "PlayerView"),
                        {Group{{choice(t("Off", "Localizable"), "repeatOff", state.repeatMode == RepeatMode::off),
                                choice(t("All", "Localizable"), "repeatAll", state.repeatMode == RepeatMode::all),
                                choice(t("One", "Localizable"), "repeatOne", state.repeatMode == RepeatMode::one)}}})}},
         Group{{afterThisSong}},
         Group{{keyCommand(t("Player.Equalizer", "PlayerView"), "openEqualizer", "E", command | option)}}});
}

Menu windowMenu()
{
    return menu("window", t("Window", "Localizable"),
                {Group{{keyCommand(literal("Show Main Window"), "showMainWindow", "0", command),
                        action(t("Queue.UpNext", "PlayerView"), "toggleUpNextPanel")}},
                 Group{{keyCommand(t("Minimize", "Localizable"), "minimizeWindow", "M", command)}},
                 Group{{action(t("Car Screen", "Localizable"), "showCarScreen")}}});
}

Menu helpMenu()
{
    return menu("help", t("Help", "Localizable"),
                {Group{{action(t("Help.Community", "About"), "openCommunity"),
                        action(t("Help.SendFeedback", "About"), "sendFeedback")}},
                 Group{{action(t("Help.TolvaGuide", "About"), "openTolvaGuide"),
                        action(t("About.Acknowledgements", "About"), "openAcknowledgements")}},
                 Group{{action(t("Help.WhatsNew", "About"), "openWhatsNew")}},
                 Group{{action(t("Help.Diagnostics", "About"), "openDebugView"),
                        action(t("Help.ExportDiagnostics", "About"), "exportDiagnostics")}},
                 Group{{submenu(t("Troubleshooting", "Library"),
                                {Group{{action(t("Settings.NukeArtworkCache", "Settings"), "clearArtworkCaches"),
                                        action(t("Settings.ReimportLibrary", "Settings"), "reimportLibrary"),
                                        action(t("Settings.RestoreFromBackup", "Settings"), "restoreFromBackup"),
                                        action(t("Restore.Menu.FromDevice", "Import"), "restoreFromDevice"),
                                        action(t("Settings.OrganizeFolder", "Settings"), "organizeFolder"),
                                        action(t("Import.SystemPlaylists", "Import"), "importSystemPlaylists")}}})}}});
}

} // namespace

std::vector<Menu> buildMenuBar(const MenuState& state)
{
    std::vector<Menu> menus = {applicationMenu(), fileMenu(state),     editMenu(),   viewMenu(), songMenu(state),
                               goMenu(state),     playbackMenu(state), windowMenu(), helpMenu()};
    menus[4].identifier = CoreLabels::reverseDomainPrefix() + QStringLiteral(".menus.song");
    return menus;
}

Validation validate(const QString& command, const MenuState& state)
{
    Validation validation;
    if (isSongCommand(command))
        validation.enabled = state.targetSongCount > 0;
    if (command == QLatin1String("playPause"))
        validation.title = state.playing ? t("Pause", "PlayerView") : t("Play", "PlayerView");
    if (command == QLatin1String("toggleInspector"))
        validation.title = state.inspectorVisible ? t("Hide Inspector", "Localizable") : t("Show Inspector", "Localizable");
    if (command == QLatin1String("newPlaylistFromSelection"))
        validation.enabled = !state.selectionIsEmpty;
    return validation;
}

std::vector<Group> buildAfterThisSong(const AfterSongState& state)
{
    Group lasting{{checkable(t("Repeat Song", "PlayerView"), "afterRepeatSong", state.repeatMode == RepeatMode::one),
                   checkable(t("Pause", "PlayerView"), "afterPause", state.pauseAfterCurrent)}};
    Group upcoming;
    if (state.currentSongHasAlbum)
        upcoming.items.push_back(action(t("Continue Album", "PlayerView"), "afterContinueAlbum"));
    if (state.currentSongArtistHasManySongs)
        upcoming.items.push_back(action(t("Shuffle Artist", "PlayerView"), "afterShuffleArtist"));
    upcoming.items.push_back(action(t("Shuffle All", "PlayerView"), "afterShuffleAll"));

    std::vector<Group> playlists(1);
    for (std::size_t index = 0; index < state.playlists.size(); ++index) {
        const auto& playlist = state.playlists[index];
        if (playlist.songCount < 1)
            continue;
        Title name = playlist.name.isEmpty() ? t("Playlist.Unnamed", "Playlist") : Title{playlist.name, {}, {}, true, {}};
        // The command carries the playlist's place in the library's list, as it was when built.
        Item play = action(t("Play", "PlayerView"), "afterPlayPlaylist");
        play.command += QLatin1Char(':') + QString::number(index);
        Group choices{{play}};
        if (playlist.songCount > 1) {
            Item shuffle = action(t("Shuffle", "PlayerView"), "afterShufflePlaylist");
            shuffle.command += QLatin1Char(':') + QString::number(index);
            choices.items.push_back(shuffle);
        }
        playlists.front().items.push_back(submenu(std::move(name), {std::move(choices)}));
    }
    if (!playlists.front().items.empty())
        upcoming.items.push_back(submenu(t("Playlists", "Library"), std::move(playlists)));
    return {std::move(lasting), std::move(upcoming)};
}

} // namespace Tolva::MenuModel
