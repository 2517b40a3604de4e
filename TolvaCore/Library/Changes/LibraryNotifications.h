#pragma once

#include <QString>

namespace Tolva {

// The names the library posts and observes, exactly as they stand. What it tells the rest of the program
// goes through its typed events instead (LibraryEvents).
namespace LibraryNotifications {

const QString& manifestNeedsUpdate();        // "Library manifest needs update for sync."
const QString& saveRequested();              // "Library save requested."
const QString& updateRequested();            // "Please update the library."
const QString& convergenceRequested();       // "Library convergence requested."
const QString& smartPlaylistUpdateRequested(); // "Smart Playlist update requested."
const QString& utilityListsChanged();        // "utilityListsChanged"
// The library file was damaged and set aside; the user is offered the snapshots.
const QString& fileUnreadable();             // "Library file unreadable."

// Posted by a neighbour and observed by the library.
const QString& externalFolderChanged();      // "ExternalFolderManager.folderChanged"

} // namespace LibraryNotifications
} // namespace Tolva
