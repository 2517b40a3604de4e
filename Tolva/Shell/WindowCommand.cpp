/*
 * Translates between the menu's commands and those the main window carries out. The switch in
 * menuCommandOf holds the one table of pairs; windowCommandFor reads it backwards by trying the
 * listed commands in turn, so a new pair is written only once.
 */
#include "Tolva/Shell/WindowCommand.h"

namespace Tolva {

std::optional<WindowCommand> windowCommandFor(MenuCommand command)
{
    for (WindowCommand candidate : allWindowCommands())
        if (menuCommandOf(candidate) == command)
            return candidate;
    return std::nullopt;
}

MenuCommand menuCommandOf(WindowCommand command)
{
    switch (command) {
    case WindowCommand::goToArtists:
        return MenuCommand::goToArtists;
    case WindowCommand::goToAlbums:
        return MenuCommand::goToAlbums;
    case WindowCommand::goToSongs:
        return MenuCommand::goToSongs;
    case WindowCommand::goToGenres:
        return MenuCommand::goToGenres;
    case WindowCommand::goToComposers:
        return MenuCommand::goToComposers;
    case WindowCommand::goToYears:
        return MenuCommand::goToYears;
    case WindowCommand::goToNowPlaying:
        return MenuCommand::goToNowPlaying;
    case WindowCommand::showUpNext:
        return MenuCommand::showUpNext;
    case WindowCommand::toggleInspector:
        return MenuCommand::toggleInspector;
    case WindowCommand::openSearch:
        return MenuCommand::openSearch;
    case WindowCommand::goToNextItem:
        return MenuCommand::goToNextItem;
    case WindowCommand::goToPreviousItem:
        return MenuCommand::goToPreviousItem;
    case WindowCommand::addToPlaylist:
        return MenuCommand::addToPlaylist;
    case WindowCommand::goToAlbum:
        return MenuCommand::goToAlbum;
    case WindowCommand::goToArtist:
        return MenuCommand::goToArtist;
    case WindowCommand::showImportHelp:
        return MenuCommand::showImportHelp;
    case WindowCommand::showTransfers:
        return MenuCommand::showTransfers;
    }
    // Reached only by a value without a case. An enumerator left out of the switch would land here
    // and pass for showTransfers and, standing earlier in the list, be what windowCommandFor finds
    // for that menu command.
    return MenuCommand::showTransfers;
}

const std::vector<WindowCommand>& allWindowCommands()
{
    // Built once, on the first call, by counting from 0, so the enumerators must keep their
    // implicit consecutive values: goToArtists is 0 and showTransfers 16, which makes 17 entries.
    static const std::vector<WindowCommand> commands = [] {
        std::vector<WindowCommand> list;
        for (int value = 0; value <= int(WindowCommand::showTransfers); ++value)
            list.push_back(WindowCommand(value));
        return list;
    }();
    return commands;
}

} // namespace Tolva
