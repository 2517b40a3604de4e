#pragma once

#include <QString>

namespace Tolva {

// The names the library posts and observes, exactly as they stand.
namespace LibraryNotifications {

const QString& didStartUpdate();             // "Library has started an update."
const QString& isUpdating();                 // "Library is updating."
const QString& didUpdate();                  // "Library has been updated."
const QString& playlistsDidUpdate();         // "Library playlists have been updated."
const QString& manifestNeedsUpdate();        // "Library manifest needs update for sync."
const QString& saveRequested();              // "Library save requested."
const QString& updateRequested();            // "Please update the library."
const QString& convergenceRequested();       // "Library convergence requested."
const QString& smartPlaylistUpdateRequested(); // "Smart Playlist update requested."
const QString& utilityListsChanged();        // "utilityListsChanged"
// A write the user made could not be stored; its user info carries the text to show under messageKey.
const QString& writeFailed();                // "Library write failed."
// The library file was damaged and set aside; the user is offered the snapshots.
const QString& fileUnreadable();             // "Library file unreadable."

// Posted by a neighbour and observed by the library.
const QString& externalFolderChanged();      // "ExternalFolderManager.folderChanged"

// User-info keys.
const QString& isUserRequestedKey();         // "isUserRequested"
const QString& fromSmartPlaylistsKey();      // "fromSmartPlaylists"
const QString& messageKey();                 // "message"

} // namespace LibraryNotifications
} // namespace Tolva
