#pragma once

#include "Tolva/Common/LibraryMenus.h"
#include "Tolva/Common/WindowServices.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

namespace Tolva {

class ArtworkProvider;
class LibraryEvents;
class LibraryMenuActions;
class NearbyLibraryDevice;

// What every detail page is handed: the window's services, the actions its buttons and menus run, the
// worker its reads run on, and where artwork comes from.
struct DetailContext {
    WindowServices window;
    std::shared_ptr<LibraryMenuActions> actions;
    std::function<void(std::function<void()>)> inBackground; // none: the thread pool
    std::shared_ptr<ArtworkProvider> artwork;                 // none: placeholders
    std::function<SongList()> libraryFiles;                   // runs on a worker; none: the library's file songs
    // Runs on a worker: place under a folder source → size, of the files its pulls brought in (the key
    // names the source); none: the library's records.
    std::function<QHash<QString, qint64>(const QString& sourceKey)> pulledFiles;
    std::shared_ptr<NearbyLibraryDevice> nearby;              // set: the page shows this device's library
    std::function<QSet<QString>()> libraryFingerprints;       // runs on a worker; none: the library's songs' keys
    LibraryEvents* libraryEvents = nullptr;                   // what the pages follow; none: the window's library's

    // The window's services with the program's actions and the shared worker and artwork.
    static DetailContext forWindow(const WindowServices& services);
    void runInBackground(std::function<void()> work) const;
    // The library's events the pages follow; none without a library.
    LibraryEvents* events() const;
    // Opens the album's page on the pane shown: this library's through the window's route; a nearby
    // device's as a page of that device's album, pushed.
    void openAlbum(const AlbumPtr& album) const;
    LibraryMenus menus() const { return LibraryMenus(actions); }
};

} // namespace Tolva
