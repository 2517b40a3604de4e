#pragma once

#include "TolvaCore/Shell/MenuCommand.h"
#include "TolvaModel/Entities/EntityPointers.h"

#include <optional>
#include <vector>

namespace Tolva {

// The menu bar's commands that the main window carries out: its sections, its player, its columns, its
// search and list stepping, and what it shows of songs (their album's and artist's pages, the sheet that
// adds them to a playlist), and the sheets it presents (the ways to add music, the nearby transfers).
enum class WindowCommand {
    goToArtists,
    goToAlbums,
    goToSongs,
    goToGenres,
    goToComposers,
    goToYears,
    goToNowPlaying,
    showUpNext,
    toggleInspector,
    openSearch,
    goToNextItem,
    goToPreviousItem,
    addToPlaylist,
    goToAlbum,
    goToArtist,
    showImportHelp,
    showTransfers, // the last: allWindowCommands() runs up to it
};

// The window's command a menu command is; none for one the window does not carry out.
std::optional<WindowCommand> windowCommandFor(MenuCommand command);
MenuCommand menuCommandOf(WindowCommand command);
const std::vector<WindowCommand>& allWindowCommands();

// What carries the window's commands out: the main window. `songs` are those the menu acts on (the
// selection, else the song playing). Main thread.
class WindowCommandAnswering {
public:
    virtual ~WindowCommandAnswering() = default;
    // Whether the command would do something now; the menu item is enabled only then.
    virtual bool answers(WindowCommand command, const SongList& songs) const = 0;
    virtual void perform(WindowCommand command, const SongList& songs) = 0;
};

} // namespace Tolva
