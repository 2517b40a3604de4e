#pragma once

#include "TolvaCore/Maintenance/BackupTypes.h"

#include <functional>
#include <memory>

namespace Tolva {
class Library;
class LibraryBackupManager;
class LibraryValidationManager;
struct LibraryNeighbourFactories;
}

namespace Tolva::MaintenanceLaunch {

// Adds the update helper, `backups` and `validation` to the library's `neighbours` (main thread, before
// the library is produced).
void addLibraryNeighbours(LibraryNeighbourFactories& neighbours, const std::shared_ptr<LibraryBackupManager>& backups,
                          const std::shared_ptr<LibraryValidationManager>& validation);
// What the library runs on its database queue before it opens its database
// (LibraryConfiguration::beforeOpening), never on the main thread: finishes or undoes a restore a crash
// interrupted, then folds in the legacy library file, unless the library file is unreadable; then
// `onUnreadable` runs on the main queue instead (the library sets the file aside and starts empty, and the
// recovery presenter offers the backups).
std::function<void()> libraryFilesBeforeOpening(std::function<void()> onUnreadable);
// After the library exists: the launch snapshot with `backups`, from a background thread.
void requestLaunchSnapshot(std::shared_ptr<LibraryBackupManager> backups);
// Any thread but the main one: the launch snapshot with `backups`; a failure is told to the user as a
// notice, since the next restore would lack this launch's state.
BackupResult takeLaunchSnapshot(LibraryBackupManager& backups);
// Main thread, each time the program becomes active: folder changes noted since lead to an update pass.
void handleAppDidBecomeActive(Library& library);

} // namespace Tolva::MaintenanceLaunch
