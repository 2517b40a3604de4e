#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace Tolva {

class Library;

// What the main window's panes call on the rest of the program, handed in by the launch (and by tests).
struct WindowServices {
    std::weak_ptr<Library> library;
    std::function<void(const SongList& songs, std::size_t start)> play;
    std::function<void(const QString& command)> perform; // a menu command by name
    std::function<void(const SongList& songs)> selectSongs;    // the focused list's selection, for the menu's commands
    std::function<void(const QStringList& paths)> importFiles; // the command line's road, in place
    std::function<void(std::function<void()>)> inBackground;  // none: the thread pool
};

} // namespace Tolva
