/*
 * Builds the menu bar, and the submenu of what follows the current song, as plain values out of a
 * state snapshot passed in by the caller. Small helpers stack up an item: a title is wrapped into
 * an action, which can then gain a key, a check mark or a radio mark, and each menu function
 * arranges the results in groups. The bar is put together in one fixed order, and one menu is then
 * picked out by its position. Some titles and enabled states are worked out both while building
 * and on validation, so the two places must agree.
 */
#include "TolvaCore/Shell/MenuModel.h"

#include "TolvaCore/Foundation/CoreLabels.h"
#include "TolvaCore/Shell/ApplicationConstants.h"

namespace Tolva::MenuModel {

namespace {

// Fills Title by position, so the order of that struct's fields matters here. The suffix stays
// apart from the key because it is added after lookup: "Import.ImportPlaylist" with "…" is looked
// up without the ellipsis. Some keys hold "…" themselves, hence the UTF-8 conversion.
Title t(const char* key, const char* table, const char* suffix = "")
{
    return {QString::fromUtf8(key), QString::fromUtf8(table), QString::fromUtf8(suffix), false, {}};
}

// The text travels in the key field; the literal flag is what keeps it from being looked up.
Title literal(const char* text)
{
    return {QString::fromUtf8(text), {}, {}, true, {}};
}

// The base for the key, check mark and radio helpers. Passing std::nullopt gives an item that
// sends nothing, as the Edit menu does for its disabled entries.
Item action(Title title, std::optional<MenuCommand> command, bool enabled = true)
{
    Item item;
    item.title = std::move(title);
    item.command = command;
    item.enabled = enabled;
    return item;
}

// The modifiers are Modifier bits joined together, so command | shift is 1 | 2 = 3. Inside this
// function the name command is the parameter and hides the enumerator, so the mask has to come
// from the caller.
Item keyCommand(Title title, MenuCommand command, const char* key, unsigned modifiers)
{
    Item item = action(std::move(title), command);
    item.shortcut = KeyEquivalent{QString::fromUtf8(key), modifiers};
    return item;
}

// Setting checked, even to false, is what makes this an item with a check mark; an item that
// leaves it unset has none.
Item checkable(Title title, MenuCommand command, bool checked)
{
    Item item = action(std::move(title), command);
    item.checked = checked;
    return item;
}

// One of a group's exclusive choices (Shuffle and Repeat modes).
Item choice(Title title, MenuCommand command, bool checked)
{
    Item item = checkable(std::move(title), command, checked);
    item.radio = true;
    return item;
}

// Sets no command, since the item only opens its groups. An empty list does not make a submenu by
// itself, so a caller passing one must also set builtOnOpen.
Item submenu(Title title, std::vector<Group> groups)
{
    Item item;
    item.title = std::move(title);
    item.submenu = std::move(groups);
    return item;
}

// Identifiers are read as Latin-1, unlike titles, so keep them to plain ASCII.
Menu menu(const char* identifier, Title title, std::vector<Group> groups)
{
    return {QString::fromLatin1(identifier), std::move(title), std::move(groups)};
}

// The commands that act on the selected songs (else the current song).
bool isSongCommand(MenuCommand command)
{
    // validate uses this list to tie a command's enabled state to targetSongCount. A new song
    // command left out falls to the default, and validation then leaves its enabled state unset.
    switch (command) {
    case MenuCommand::playSong:
    case MenuCommand::playNext:
    case MenuCommand::playLater:
    case MenuCommand::likeSong:
    case MenuCommand::addToPlaylist:
    case MenuCommand::getInfo:
    case MenuCommand::goToAlbum:
    case MenuCommand::goToArtist:
    case MenuCommand::showInFinder:
    case MenuCommand::skipWhenShuffling:
    case MenuCommand::hideFromLibrary:
    case MenuCommand::deleteFromLibrary:
        return true;
    default:
        return false;
    }
}

Menu applicationMenu()
{
    Title aboutTitle = t("About.App", "About");
    // The name goes in as the argument, so a translation can place it wherever its %1 stands.
    aboutTitle.argument = ApplicationConstants::appName();
    Item about = action(aboutTitle, MenuCommand::about);
    return menu("application", literal("Tolva"),
                {Group{{about, action(t("Check for Updates…", "Localizable"), MenuCommand::checkForUpdates)}},
                 Group{{keyCommand(t("Settings.Ellipsis", "Settings"), MenuCommand::openSettings, ",", command),
                        action(t("About.TolvaOniOS", "About"), MenuCommand::openMobileEdition)}},
                 Group{{keyCommand(t("Quit", "Localizable"), MenuCommand::quit, "Q", command)}}});
}

// The browser server's switch and, while it runs, its address (copied when chosen).
Group fileServerGroup(const MenuState& state)
{
    // The switch is there whether the server runs or not, so this group is never empty.
    Group group{{checkable(t("Import.FileServer", "Import"), MenuCommand::toggleFileServer, state.fileServerOn)}};
    // Both tests are needed: the server can be on while no address is known, and the row would
    // then have nothing to show or copy.
    if (state.fileServerOn && !state.fileServerAddress.isEmpty()) {
        Title address = t("Import.FileServer.Address", "Import");
        address.argument = state.fileServerAddress;
        group.items.push_back(action(address, MenuCommand::copyFileServerAddress));
    }
    return group;
}

// Nearby sharing's switch: until a settings window exists, the window's own way to turn it on.
Group nearbyGroup(const MenuState& state)
{
    // Only the switch follows the state; the other three items stay enabled while nearbyOn is
    // false.
    return Group{{checkable(t("Multipeer.Enable", "Multipeer"), MenuCommand::toggleNearbySharing, state.nearbyOn),
                  action(t("Multipeer.AddByAddress", "Multipeer", "…"), MenuCommand::addNearbyDevice),
                  action(t("Multipeer.PeerName", "Multipeer", "…"), MenuCommand::renamePeer),
                  action(literal("Transfers"), MenuCommand::showTransfers)}};
}

// Watch sync's switch and what goes to the watch: until a settings window exists, the window's own way.
Group watchGroup(const MenuState& state)
{
    // As with nearby sharing, the music can be chosen while the switch is off.
    return Group{{checkable(t("WatchSync.Enable", "Settings"), MenuCommand::toggleWatchSync, state.watchSyncOn),
                  action(t("WatchSync.Choose", "Settings", "…"), MenuCommand::chooseWatchMusic)}};
}

Menu fileMenu(const MenuState& state)
{
    // Two levels of access: for ActivePlaylist::other, user is false and any is true, so Export is
    // enabled while Duplicate, Rename and Delete are not. For none, all four are disabled.
    const bool user = state.activePlaylist == ActivePlaylist::user;
    const bool any = state.activePlaylist != ActivePlaylist::none;
    // Shares the letter N with New Playlist and differs only by shift, a mask of 3 against 1. The
    // two O commands below are told apart the same way.
    Item fromSelection = keyCommand(t("Playlist.NewFromSelection", "Playlist"), MenuCommand::newPlaylistFromSelection,
                                    "N", command | shift);
    // Asks for a fresh check when the menu opens. validate repeats the selection test of the next
    // line, so change both together.
    fromSelection.validated = true;
    fromSelection.enabled = !state.selectionIsEmpty;
    Item deletePlaylist = action(t("Playlist.Delete", "Playlist", "…"), MenuCommand::deletePlaylist, user);
    deletePlaylist.destructive = true;
    return menu(
        "file", t("File", "Metadata"),
        {Group{{keyCommand(t("Playlist.New", "Playlist"), MenuCommand::newPlaylist, "N", command), fromSelection}},
         Group{{keyCommand(t("Import.AddFiles", "Import"), MenuCommand::importMusic, "O", command),
                keyCommand(t("Import.AddFolder", "Import"), MenuCommand::importFolder, "O", command | shift),
                action(t("Import.ImportPlaylist", "Import", "…"), MenuCommand::importPlaylist),
                action(t("Import.AddMusicToTolva", "Import", "…"), MenuCommand::showImportHelp)}},
         fileServerGroup(state), nearbyGroup(state), watchGroup(state),
         Group{{action(t("Playlist.Duplicate", "Playlist"), MenuCommand::duplicatePlaylist, user),
                action(t("Playlist.Rename", "Playlist"), MenuCommand::renamePlaylist, user),
                action(t("Export Playlist", "Library"), MenuCommand::exportPlaylist, any), deletePlaylist}},
         Group{{keyCommand(t("Close", "Localizable"), MenuCommand::closeWindow, "W", command)}}});
}

Menu editMenu()
{
    // Undo, Redo, Select All and Deselect All have no command and are disabled, so they send
    // nothing. Delete is the one item here with a command; its key is the backspace character with
    // no modifier.
    return menu("edit", t("Edit", "Localizable"),
                {Group{{action(t("Undo", "Localizable"), std::nullopt, false),
                        action(t("Redo", "Localizable"), std::nullopt, false)}},
                 Group{{keyCommand(t("Delete", "Localizable"), MenuCommand::deleteSong, "\b", none)}},
                 Group{{action(t("Select All", "Localizable"), std::nullopt, false),
                        action(t("Deselect All", "Localizable"), std::nullopt, false)}}});
}

Menu viewMenu()
{
    return menu(
        "view", t("View", "Localizable"),
        {Group{{keyCommand(t("View.ShowUpNext", "PlayerView"), MenuCommand::showUpNext, "U", command | option)}}});
}

Menu songMenu(const MenuState& state)
{
    // Each item of this menu hangs on this flag. At a count of 0 the menu keeps its full set of
    // items and disables them, rather than dropping any.
    const bool songs = state.targetSongCount > 0;
    Item getInfo = keyCommand(t("Metadata.Edit", "Metadata"), MenuCommand::getInfo, "I", command);
    getInfo.validated = true;
    getInfo.enabled = songs;
    // The title names what choosing the item would do, so a visible inspector gives Hide. validate
    // picks between the same two titles for toggleInspector, and the two choices must stay alike.
    getInfo.alternateTitle = state.inspectorVisible ? t("Hide Inspector", "Localizable") : t("Show Inspector", "Localizable");
    getInfo.alternateCommand = MenuCommand::toggleInspector;
    Item reveal = keyCommand(t("Show in Finder", "Localizable"), MenuCommand::showInFinder, "R", command | shift);
    reveal.validated = true;
    reveal.enabled = songs;
    Item remove = action(t("Delete", "Localizable", "…"), MenuCommand::deleteFromLibrary, songs);
    remove.destructive = true;
    // The like, skip and hide items change only their title with the state. With allLiked true the
    // title is Dislike, otherwise Like, yet likeSong is sent in both cases, so the command itself
    // does not say which way to go.
    return menu("song", t("Song", "Library"),
                {Group{{action(t("Play", "PlayerView"), MenuCommand::playSong, songs),
                        action(t("Play Next", "PlayerView"), MenuCommand::playNext, songs),
                        action(t("Play Later", "PlayerView"), MenuCommand::playLater, songs)}},
                 Group{{action(state.allLiked ? t("Liked.Dislike", "Library") : t("Liked.Like", "Library"),
                               MenuCommand::likeSong, songs),
                        action(t("Playlist.AddTo", "Playlist", "…"), MenuCommand::addToPlaylist, songs)}},
                 Group{{getInfo}},
                 Group{{action(t("Open Album", "Library"), MenuCommand::goToAlbum, songs),
                        action(t("Go to Artist", "Library"), MenuCommand::goToArtist, songs), reveal}},
                 Group{{action(state.allSkipWhenShuffling ? t("Settings.IncludeinShuffle", "Settings")
                                                          : t("Settings.SkipWhenShuffling", "Settings"),
                               MenuCommand::skipWhenShuffling, songs),
                        action(state.allHidden ? t("Show in Library", "Library") : t("Hidden.fromLibrary", "Library"),
                               MenuCommand::hideFromLibrary, songs)}},
                 Group{{remove}}});
}

Menu goMenu(const MenuState& state)
{
    // Kept in a local vector, unlike in the other menus, because the last group depends on the
    // version.
    std::vector<Group> groups = {
        Group{{keyCommand(t("Search", "Library"), MenuCommand::openSearch, "F", command)}},
        Group{{keyCommand(t("Artists", "Library"), MenuCommand::goToArtists, "1", command),
               keyCommand(t("Albums", "Library"), MenuCommand::goToAlbums, "2", command),
               keyCommand(t("Songs", "Library"), MenuCommand::goToSongs, "3", command),
               keyCommand(t("Genres", "Library"), MenuCommand::goToGenres, "4", command),
               keyCommand(t("Composers", "Library"), MenuCommand::goToComposers, "5", command),
               keyCommand(t("Years", "Library"), MenuCommand::goToYears, "6", command)}},
        Group{{keyCommand(t("Next Item", "Localizable"), MenuCommand::goToNextItem, "]", command),
               keyCommand(t("Previous Item", "Localizable"), MenuCommand::goToPreviousItem, "[", command)}},
        Group{{keyCommand(t("Now Playing", "PlayerView"), MenuCommand::goToNowPlaying, "9", command)}},
    };
    // With the default major version of 5 this group is present; with 2 the menu ends at Now
    // Playing.
    if (state.majorVersion >= 3)
        groups.push_back(Group{
            {keyCommand(t("Connections.AddRemoteFolder", "Multipeer"), MenuCommand::addRemoteFolder, "K", command)}});
    return menu("go", t("Go", "Localizable"), std::move(groups));
}

Menu playbackMenu(const MenuState& state)
{
    // The title comes from the state at build time and, as the item is validated, again from
    // validate. The command is playPause either way.
    Item playPause = keyCommand(state.playing ? t("Pause", "PlayerView") : t("Play", "PlayerView"),
                                MenuCommand::playPause, " ", none);
    playPause.validated = true;
    Item afterThisSong = submenu(t("After This Song", "PlayerView"), {});
    // The submenu is empty until buildAfterThisSong supplies its groups. This mark is what tells
    // the item apart from a plain one without a command.
    afterThisSong.builtOnOpen = BuiltOnOpen::afterThisSong;
    // Shuffle's two choices test one flag and its negation, and Repeat's three compare one enum
    // with each of its values, so exactly one choice in each submenu is checked.
    return menu(
        "playback", t("Playback", "Settings"),
        {Group{{playPause, keyCommand(t("Stop", "PlayerView"), MenuCommand::stop, ".", command)}},
         Group{{keyCommand(t("Next", "PlayerView"), MenuCommand::nextTrack, "Right", command),
                keyCommand(t("Previous", "PlayerView"), MenuCommand::previousTrack, "Left", command)}},
         Group{{action(t("Shuffle All", "PlayerView"), MenuCommand::shuffleAll)}},
         Group{{keyCommand(t("Increase Volume", "PlayerView"), MenuCommand::increaseVolume, "Up", command),
                keyCommand(t("Decrease Volume", "PlayerView"), MenuCommand::decreaseVolume, "Down", command)}},
         Group{
             {submenu(t("Shuffle", "PlayerView"),
                      {Group{{choice(t("Off", "Localizable"), MenuCommand::shuffleOff, !state.shuffleEnabled),
                              choice(t("On", "Localizable"), MenuCommand::shuffleOn, state.shuffleEnabled)}}}),
              submenu(
                  t("Repeat", "PlayerView"),
                  {Group{{choice(t("Off", "Localizable"), MenuCommand::repeatOff, state.repeatMode == RepeatMode::off),
                          choice(t("All", "Localizable"), MenuCommand::repeatAll, state.repeatMode == RepeatMode::all),
                          choice(t("One", "Localizable"), MenuCommand::repeatOne,
                                 state.repeatMode == RepeatMode::one)}}})}},
         Group{{afterThisSong}},
         Group{{keyCommand(t("Player.Equalizer", "PlayerView"), MenuCommand::openEqualizer, "E", command | option)}}});
}

Menu windowMenu()
{
    // Reads no state, so the Up Next item is a plain action with no check mark for whether the
    // panel is showing.
    return menu("window", t("Window", "Localizable"),
                {Group{{keyCommand(literal("Show Main Window"), MenuCommand::showMainWindow, "0", command),
                        action(t("Queue.UpNext", "PlayerView"), MenuCommand::toggleUpNextPanel)}},
                 Group{{keyCommand(t("Minimize", "Localizable"), MenuCommand::minimizeWindow, "M", command)}},
                 Group{{action(t("Car Screen", "Localizable"), MenuCommand::showCarScreen)}}});
}

Menu helpMenu()
{
    // Fixed whatever the state. The maintenance commands sit one level down, in a submenu with a
    // single group.
    return menu("help", t("Help", "Localizable"),
                {Group{{action(t("Help.Community", "About"), MenuCommand::openCommunity),
                        action(t("Help.SendFeedback", "About"), MenuCommand::sendFeedback)}},
                 Group{{action(t("Help.TolvaGuide", "About"), MenuCommand::openTolvaGuide),
                        action(t("About.Acknowledgements", "About"), MenuCommand::openAcknowledgements)}},
                 Group{{action(t("Help.WhatsNew", "About"), MenuCommand::openWhatsNew)}},
                 Group{{action(t("Help.Diagnostics", "About"), MenuCommand::openDebugView),
                        action(t("Help.ExportDiagnostics", "About"), MenuCommand::exportDiagnostics)}},
                 Group{{submenu(
                     t("Troubleshooting", "Library"),
                     {Group{{action(t("Settings.NukeArtworkCache", "Settings"), MenuCommand::clearArtworkCaches),
                             action(t("Settings.ReimportLibrary", "Settings"), MenuCommand::reimportLibrary),
                             action(t("Settings.RestoreFromBackup", "Settings"), MenuCommand::restoreFromBackup),
                             action(t("Restore.Menu.FromDevice", "Import"), MenuCommand::restoreFromDevice),
                             action(t("Settings.OrganizeFolder", "Settings"), MenuCommand::organizeFolder),
                             action(t("Import.SystemPlaylists", "Import"), MenuCommand::importSystemPlaylists)}}})}}});
}

} // namespace

std::vector<Menu> buildMenuBar(const MenuState& state)
{
    // The order is tied to the next statement, which finds the song menu by index: application 0,
    // file 1, edit 2, view 3, song 4. A menu inserted before it means changing that index too.
    std::vector<Menu> menus = {applicationMenu(), fileMenu(state),     editMenu(),   viewMenu(), songMenu(state),
                               goMenu(state),     playbackMenu(state), windowMenu(), helpMenu()};
    // Replaces the plain "song" identifier set in songMenu; the other menus keep their short ones.
    menus[4].identifier = CoreLabels::reverseDomainPrefix() + QStringLiteral(".menus.song");
    return menus;
}

Validation validate(MenuCommand command, const MenuState& state)
{
    // Both fields start unset, and one that stays unset means there is no answer for it here:
    // playPause gets a title but no enabled state, getInfo the reverse.
    Validation validation;
    // Cannot clash with the switch below, because none of the commands with a case there is a song
    // command.
    if (isSongCommand(command))
        validation.enabled = state.targetSongCount > 0;
    switch (command) {
    case MenuCommand::playPause:
        validation.title = state.playing ? t("Pause", "PlayerView") : t("Play", "PlayerView");
        break;
    case MenuCommand::toggleInspector:
        validation.title = state.inspectorVisible ? t("Hide Inspector", "Localizable") : t("Show Inspector", "Localizable");
        break;
    case MenuCommand::newPlaylistFromSelection:
        validation.enabled = !state.selectionIsEmpty;
        break;
    default:
        break;
    }
    return validation;
}

std::vector<Group> buildAfterThisSong(const AfterSongState& state)
{
    // These are check marks and not exclusive choices: they come from separate fields, so both can
    // be on at once. RepeatMode::all leaves Repeat Song unchecked.
    Group lasting{
        {checkable(t("Repeat Song", "PlayerView"), MenuCommand::afterRepeatSong, state.repeatMode == RepeatMode::one),
         checkable(t("Pause", "PlayerView"), MenuCommand::afterPause, state.pauseAfterCurrent)}};
    Group upcoming;
    if (state.currentSongHasAlbum)
        upcoming.items.push_back(action(t("Continue Album", "PlayerView"), MenuCommand::afterContinueAlbum));
    if (state.currentSongArtistHasManySongs)
        upcoming.items.push_back(action(t("Shuffle Artist", "PlayerView"), MenuCommand::afterShuffleArtist));
    // Added without a condition, so this group has at least one item even when the song has no
    // album.
    upcoming.items.push_back(action(t("Shuffle All", "PlayerView"), MenuCommand::afterShuffleAll));

    // A single group, filled through front() below and used only if some playlist gets in.
    std::vector<Group> playlists(1);
    // Loops by index because the index is stored in the items, and skipped playlists still count.
    // For song counts 0, 1 and 5, the first is left out, the second offers Play with playlist 1,
    // and the third offers Play and Shuffle with playlist 2.
    for (std::size_t index = 0; index < state.playlists.size(); ++index) {
        const auto& playlist = state.playlists[index];
        if (playlist.songCount < 1)
            continue;
        // A name is the user's own text, so it is marked literal and not looked up; only an empty
        // one goes through the strings table.
        Title name = playlist.name.isEmpty() ? t("Playlist.Unnamed", "Playlist") : Title{playlist.name, {}, {}, true, {}};
        // The item carries the playlist's place in the library's list, as it was when built.
        Item play = action(t("Play", "PlayerView"), MenuCommand::afterPlayPlaylist);
        play.playlist = index;
        Group choices{{play}};
        // One song has no order to shuffle, so such a playlist offers Play alone.
        if (playlist.songCount > 1) {
            Item shuffle = action(t("Shuffle", "PlayerView"), MenuCommand::afterShufflePlaylist);
            shuffle.playlist = index;
            choices.items.push_back(shuffle);
        }
        playlists.front().items.push_back(submenu(std::move(name), {std::move(choices)}));
    }
    // With no playlist that holds songs, the entry is left out rather than opening onto an empty
    // group.
    if (!playlists.front().items.empty())
        upcoming.items.push_back(submenu(t("Playlists", "Library"), std::move(playlists)));
    return {std::move(lasting), std::move(upcoming)};
}

} // namespace Tolva::MenuModel
