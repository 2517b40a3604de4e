#pragma once

#include <functional>

namespace Tolva {
class Library;
}

namespace Tolva::MaintenanceLaunch {

// Installs the update helper, the backups and the validation into the library's neighbour factories
// (main thread, before the library is produced).
void installLibraryNeighbours();
// Before the library opens its database: finishes or undoes a restore a crash interrupted. True when the
// library file was found unreadable (the library sets it aside and starts empty; the recovery presenter
// then offers the backups).
bool prepareLibraryFiles();
// The fold-in of the legacy library file, for the library to run on its database queue before it opens
// its database (LibraryConfiguration::beforeOpening); none when the library file is unreadable.
std::function<void()> legacyArchiveFoldIn(bool libraryFileUnreadable);
// After the library exists: the launch snapshot, from a background thread; its result is ignored.
void requestLaunchSnapshot();
// Main thread, each time the program becomes active: folder changes noted since lead to an update pass.
void handleAppDidBecomeActive(Library& library);

} // namespace Tolva::MaintenanceLaunch
