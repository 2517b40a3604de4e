#include "TolvaCore/Library/Changes/LibraryNotifications.h"

namespace Tolva::LibraryNotifications {

#define TOLVA_LIBRARY_NAME(function, text)                                                                     \
    const QString& function()                                                                                  \
    {                                                                                                          \
        static const QString name = QStringLiteral(text);                                                      \
        return name;                                                                                           \
    }

TOLVA_LIBRARY_NAME(didStartUpdate, "Library has started an update.")
TOLVA_LIBRARY_NAME(isUpdating, "Library is updating.")
TOLVA_LIBRARY_NAME(didUpdate, "Library has been updated.")
TOLVA_LIBRARY_NAME(playlistsDidUpdate, "Library playlists have been updated.")
TOLVA_LIBRARY_NAME(manifestNeedsUpdate, "Library manifest needs update for sync.")
TOLVA_LIBRARY_NAME(saveRequested, "Library save requested.")
TOLVA_LIBRARY_NAME(updateRequested, "Please update the library.")
TOLVA_LIBRARY_NAME(convergenceRequested, "Library convergence requested.")
TOLVA_LIBRARY_NAME(smartPlaylistUpdateRequested, "Smart Playlist update requested.")
TOLVA_LIBRARY_NAME(utilityListsChanged, "utilityListsChanged")
TOLVA_LIBRARY_NAME(writeFailed, "Library write failed.")
TOLVA_LIBRARY_NAME(fileUnreadable, "Library file unreadable.")
TOLVA_LIBRARY_NAME(externalFolderChanged, "ExternalFolderManager.folderChanged")
TOLVA_LIBRARY_NAME(isUserRequestedKey, "isUserRequested")
TOLVA_LIBRARY_NAME(fromSmartPlaylistsKey, "fromSmartPlaylists")
TOLVA_LIBRARY_NAME(messageKey, "message")

#undef TOLVA_LIBRARY_NAME

} // namespace Tolva::LibraryNotifications
