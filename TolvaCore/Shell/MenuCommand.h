#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace Tolva {

// What a menu item, a key command or a button standing for one asks the program to do.
enum class MenuCommand {
    // Application
    about,
    checkForUpdates,
    openSettings,
    openMobileEdition,
    quit,
    // File
    newPlaylist,
    newPlaylistFromSelection,
    importMusic,
    importFolder,
    importPlaylist,
    showImportHelp,
    toggleFileServer,
    copyFileServerAddress,
    toggleNearbySharing,
    addNearbyDevice,
    renamePeer,
    showTransfers,
    toggleWatchSync,
    chooseWatchMusic,
    duplicatePlaylist,
    renamePlaylist,
    exportPlaylist,
    deletePlaylist,
    closeWindow,
    // Edit and View
    deleteSong,
    showUpNext,
    // Song
    playSong,
    playNext,
    playLater,
    likeSong,
    addToPlaylist,
    getInfo,
    toggleInspector,
    goToAlbum,
    goToArtist,
    showInFinder,
    skipWhenShuffling,
    hideFromLibrary,
    deleteFromLibrary,
    // Go
    openSearch,
    goToArtists,
    goToAlbums,
    goToSongs,
    goToGenres,
    goToComposers,
    goToYears,
    goToNextItem,
    goToPreviousItem,
    goToNowPlaying,
    addRemoteFolder,
    // Playback
    playPause,
    stop,
    nextTrack,
    previousTrack,
    shuffleAll,
    increaseVolume,
    decreaseVolume,
    shuffleOff,
    shuffleOn,
    repeatOff,
    repeatAll,
    repeatOne,
    openEqualizer,
    // Playback > After This Song; the two playlist commands name their playlist beside them.
    afterRepeatSong,
    afterPause,
    afterContinueAlbum,
    afterShuffleArtist,
    afterShuffleAll,
    afterPlayPlaylist,
    afterShufflePlaylist,
    // Window
    showMainWindow,
    toggleUpNextPanel,
    minimizeWindow,
    showCarScreen,
    // Help
    openCommunity,
    sendFeedback,
    openTolvaGuide,
    openAcknowledgements,
    openWhatsNew,
    openDebugView,
    exportDiagnostics,
    clearArtworkCaches,
    reimportLibrary,
    restoreFromBackup,
    restoreFromDevice,
    organizeFolder,
    importSystemPlaylists, // the last: allMenuCommands() runs up to it
};

// Every command, in the order above.
const std::vector<MenuCommand>& allMenuCommands();

// The command's name as the object name of the actions and buttons that send it, which tests and
// accessibility tools find them by. Nothing stores a name or sends one out of the process, so this
// pair is the only place a command is a string.
QString menuCommandKey(MenuCommand command);
std::optional<MenuCommand> menuCommandForKey(const QString& key);

} // namespace Tolva
