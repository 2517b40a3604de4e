#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace Tolva {
class Library;
}

// Every place that takes songs dropped from the program's own lists (the sidebar, the playlists list,
// up next) reads them the same way.
namespace Tolva::DroppedSongs {

using Background = std::function<void(std::function<void()>)>;

// Reads the songs behind dropped identifiers off the GUI thread, in the dropped order, leaving out those
// deleted since the drag began, and hands them to `then` on the main queue. A library that cannot be read
// becomes the window's notice naming `target`, and `then` does not run; nor does it once the library is
// gone.
void read(std::weak_ptr<Library> library, std::vector<QString> identifiers, const Background& inBackground,
          QString target, std::function<void(SongList)> then);

} // namespace Tolva::DroppedSongs
