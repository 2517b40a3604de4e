/*
 * Converts menu commands to text keys and back. keyOf holds the one table of names, and
 * menuCommandForKey searches that same table by walking allMenuCommands, so the two directions
 * cannot disagree. The list is generated from the numeric range of the enum instead of being
 * written out, which ties it to the order of the enumerators and to which one comes last.
 */
#include "TolvaCore/Shell/MenuCommand.h"

namespace Tolva {

namespace {

// Each key is spelled like its enumerator, and no two are alike; a repeated key would make the
// lookup return whichever command comes first. The switch has no default, so a compiler that warns
// about unhandled enumerators can point out a new command without a key.
const char* keyOf(MenuCommand command)
{
    switch (command) {
    case MenuCommand::about:
        return "about";
    case MenuCommand::checkForUpdates:
        return "checkForUpdates";
    case MenuCommand::openSettings:
        return "openSettings";
    case MenuCommand::openMobileEdition:
        return "openMobileEdition";
    case MenuCommand::quit:
        return "quit";
    case MenuCommand::newPlaylist:
        return "newPlaylist";
    case MenuCommand::newPlaylistFromSelection:
        return "newPlaylistFromSelection";
    case MenuCommand::importMusic:
        return "importMusic";
    case MenuCommand::importFolder:
        return "importFolder";
    case MenuCommand::importPlaylist:
        return "importPlaylist";
    case MenuCommand::showImportHelp:
        return "showImportHelp";
    case MenuCommand::toggleFileServer:
        return "toggleFileServer";
    case MenuCommand::copyFileServerAddress:
        return "copyFileServerAddress";
    case MenuCommand::toggleNearbySharing:
        return "toggleNearbySharing";
    case MenuCommand::addNearbyDevice:
        return "addNearbyDevice";
    case MenuCommand::renamePeer:
        return "renamePeer";
    case MenuCommand::showTransfers:
        return "showTransfers";
    case MenuCommand::toggleWatchSync:
        return "toggleWatchSync";
    case MenuCommand::chooseWatchMusic:
        return "chooseWatchMusic";
    case MenuCommand::duplicatePlaylist:
        return "duplicatePlaylist";
    case MenuCommand::renamePlaylist:
        return "renamePlaylist";
    case MenuCommand::exportPlaylist:
        return "exportPlaylist";
    case MenuCommand::deletePlaylist:
        return "deletePlaylist";
    case MenuCommand::closeWindow:
        return "closeWindow";
    case MenuCommand::deleteSong:
        return "deleteSong";
    case MenuCommand::showUpNext:
        return "showUpNext";
    case MenuCommand::playSong:
        return "playSong";
    case MenuCommand::playNext:
        return "playNext";
    case MenuCommand::playLater:
        return "playLater";
    case MenuCommand::likeSong:
        return "likeSong";
    case MenuCommand::addToPlaylist:
        return "addToPlaylist";
    case MenuCommand::getInfo:
        return "getInfo";
    case MenuCommand::toggleInspector:
        return "toggleInspector";
    case MenuCommand::goToAlbum:
        return "goToAlbum";
    case MenuCommand::goToArtist:
        return "goToArtist";
    case MenuCommand::showInFinder:
        return "showInFinder";
    case MenuCommand::skipWhenShuffling:
        return "skipWhenShuffling";
    case MenuCommand::hideFromLibrary:
        return "hideFromLibrary";
    case MenuCommand::deleteFromLibrary:
        return "deleteFromLibrary";
    case MenuCommand::openSearch:
        return "openSearch";
    case MenuCommand::goToArtists:
        // The plural keys here differ from "goToArtist" and "goToAlbum" by one letter, so code
        // that looks for a key has to compare the whole text and not just its beginning.
        return "goToArtists";
    case MenuCommand::goToAlbums:
        return "goToAlbums";
    case MenuCommand::goToSongs:
        return "goToSongs";
    case MenuCommand::goToGenres:
        return "goToGenres";
    case MenuCommand::goToComposers:
        return "goToComposers";
    case MenuCommand::goToYears:
        return "goToYears";
    case MenuCommand::goToNextItem:
        return "goToNextItem";
    case MenuCommand::goToPreviousItem:
        return "goToPreviousItem";
    case MenuCommand::goToNowPlaying:
        return "goToNowPlaying";
    case MenuCommand::addRemoteFolder:
        return "addRemoteFolder";
    case MenuCommand::playPause:
        return "playPause";
    case MenuCommand::stop:
        return "stop";
    case MenuCommand::nextTrack:
        return "nextTrack";
    case MenuCommand::previousTrack:
        return "previousTrack";
    case MenuCommand::shuffleAll:
        return "shuffleAll";
    case MenuCommand::increaseVolume:
        return "increaseVolume";
    case MenuCommand::decreaseVolume:
        return "decreaseVolume";
    case MenuCommand::shuffleOff:
        return "shuffleOff";
    case MenuCommand::shuffleOn:
        return "shuffleOn";
    case MenuCommand::repeatOff:
        return "repeatOff";
    case MenuCommand::repeatAll:
        return "repeatAll";
    case MenuCommand::repeatOne:
        return "repeatOne";
    case MenuCommand::openEqualizer:
        return "openEqualizer";
    case MenuCommand::afterRepeatSong:
        return "afterRepeatSong";
    case MenuCommand::afterPause:
        return "afterPause";
    case MenuCommand::afterContinueAlbum:
        return "afterContinueAlbum";
    case MenuCommand::afterShuffleArtist:
        return "afterShuffleArtist";
    case MenuCommand::afterShuffleAll:
        return "afterShuffleAll";
    // The key names the command without its playlist, so buttons that send it for different
    // playlists share one key and cannot be told apart by it. The same goes for the shuffled form
    // below.
    case MenuCommand::afterPlayPlaylist:
        return "afterPlayPlaylist";
    case MenuCommand::afterShufflePlaylist:
        return "afterShufflePlaylist";
    case MenuCommand::showMainWindow:
        return "showMainWindow";
    case MenuCommand::toggleUpNextPanel:
        return "toggleUpNextPanel";
    case MenuCommand::minimizeWindow:
        return "minimizeWindow";
    case MenuCommand::showCarScreen:
        return "showCarScreen";
    case MenuCommand::openCommunity:
        return "openCommunity";
    case MenuCommand::sendFeedback:
        return "sendFeedback";
    case MenuCommand::openTolvaGuide:
        return "openTolvaGuide";
    case MenuCommand::openAcknowledgements:
        return "openAcknowledgements";
    case MenuCommand::openWhatsNew:
        return "openWhatsNew";
    case MenuCommand::openDebugView:
        return "openDebugView";
    case MenuCommand::exportDiagnostics:
        return "exportDiagnostics";
    case MenuCommand::clearArtworkCaches:
        return "clearArtworkCaches";
    case MenuCommand::reimportLibrary:
        return "reimportLibrary";
    case MenuCommand::restoreFromBackup:
        return "restoreFromBackup";
    case MenuCommand::restoreFromDevice:
        return "restoreFromDevice";
    case MenuCommand::organizeFolder:
        return "organizeFolder";
    case MenuCommand::importSystemPlaylists:
        return "importSystemPlaylists";
    }
    // Reached only by a value that is no enumerator, such as a number cast to the type. The empty
    // text matches none of the keys above.
    return "";
}

} // namespace

// The list is built on the first call and shared by later ones, so callers may keep the reference.
// Initialising a local static is thread-safe in C++11 and later.
const std::vector<MenuCommand>& allMenuCommands()
{
    static const std::vector<MenuCommand> commands = [] {
        std::vector<MenuCommand> list;
        // Counts from 0 through the last enumerator, which works because no enumerator sets its
        // own value and the numbers therefore have no gaps. A command inserted in the middle is
        // picked up by itself. One added after importSystemPlaylists would be left out, and its
        // key would not be found by menuCommandForKey, until this bound is moved.
        for (int value = 0; value <= int(MenuCommand::importSystemPlaylists); ++value)
            list.push_back(MenuCommand(value));
        return list;
    }();
    return commands;
}

// Latin-1 is enough because the keys are plain ASCII, and the lookup below reads them the same
// way.
QString menuCommandKey(MenuCommand command) { return QString::fromLatin1(keyOf(command)); }

// Tries the commands in enum order and stops at the first equal key. "quit" is found at the fifth
// comparison, as value 4. The match is exact and case-sensitive, so "Quit" finds nothing, and
// neither does an empty key.
std::optional<MenuCommand> menuCommandForKey(const QString& key)
{
    for (MenuCommand command : allMenuCommands())
        if (key == QLatin1String(keyOf(command)))
            return command;
    // An unknown key is an ordinary result, not an error, so callers must check before using the
    // command.
    return std::nullopt;
}

} // namespace Tolva
