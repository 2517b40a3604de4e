#pragma once

#include <memory>

namespace Tolva {

class ExternalFolderManager;
class LibraryHolder;
class PlaylistsHelper;

// The core's services, made by the launch in this order and owned by it for the program's run. A part is
// handed the members it uses through its constructor, never the whole; only the launch reads it whole.
// Made and read on the main thread.
struct CoreServices {
    // Filled by the library as it is made, for the parts made before it.
    std::shared_ptr<LibraryHolder> libraryHolder;
    // The library folder the user chose; restored before anything reads the music folder. Workers hold
    // it weakly.
    std::shared_ptr<ExternalFolderManager> folders;
    // The user's playlist edits; handed the list manager as the library makes it.
    std::shared_ptr<PlaylistsHelper> playlists;
};

} // namespace Tolva
