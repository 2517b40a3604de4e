#pragma once

#include "Tolva/Detail/LibraryMenus.h"
#include "Tolva/Window/WindowServices.h"

#include <functional>
#include <memory>

namespace Tolva {

class ArtworkProvider;
class LibraryMenuActions;

// What every detail page is handed: the window's services, the actions its buttons and menus run, the
// worker its reads run on, and where artwork comes from.
struct DetailContext {
    WindowServices window;
    std::shared_ptr<LibraryMenuActions> actions;
    std::function<void(std::function<void()>)> inBackground; // none: the thread pool
    std::shared_ptr<ArtworkProvider> artwork;                 // none: the shared provider
    std::function<SongList()> libraryFiles;                   // runs on a worker; none: the library's file songs

    // The window's services with the program's actions and the shared worker and artwork.
    static DetailContext forWindow(const WindowServices& services);
    void runInBackground(std::function<void()> work) const;
    LibraryMenus menus() const { return LibraryMenus(actions); }
};

} // namespace Tolva
