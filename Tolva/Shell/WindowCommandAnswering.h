#pragma once

#include "TolvaCore/Shell/MenuCommand.h"
#include "TolvaModel/Entities/EntityPointers.h"

namespace Tolva {

// What carries out the menu commands that act on the main window (its sections, its player, its columns,
// its search and list stepping, what it shows of songs and the sheets it presents): the main window.
// `songs` are those the menu acts on (the selection, else the song playing). Main thread.
class WindowCommandAnswering {
public:
    virtual ~WindowCommandAnswering() = default;
    // Whether the command would do something now; the menu item is enabled only then. False for a
    // command the window does not carry out.
    virtual bool answers(MenuCommand command, const SongList& songs) const = 0;
    // Does nothing unless it answers the command.
    virtual void perform(MenuCommand command, const SongList& songs) = 0;
};

} // namespace Tolva
