#include "TolvaCore/Library/Changes/LibraryNotifications.h"

namespace Tolva::LibraryNotifications {

#define TOLVA_LIBRARY_NAME(function, text)                                                                     \
    const QString& function()                                                                                  \
    {                                                                                                          \
        static const QString name = QStringLiteral(text);                                                      \
        return name;                                                                                           \
    }

TOLVA_LIBRARY_NAME(manifestNeedsUpdate, "Library manifest needs update for sync.")
TOLVA_LIBRARY_NAME(saveRequested, "Library save requested.")
TOLVA_LIBRARY_NAME(updateRequested, "Please update the library.")
TOLVA_LIBRARY_NAME(convergenceRequested, "Library convergence requested.")
TOLVA_LIBRARY_NAME(smartPlaylistUpdateRequested, "Smart Playlist update requested.")
TOLVA_LIBRARY_NAME(utilityListsChanged, "utilityListsChanged")
TOLVA_LIBRARY_NAME(fileUnreadable, "Library file unreadable.")
TOLVA_LIBRARY_NAME(externalFolderChanged, "ExternalFolderManager.folderChanged")

#undef TOLVA_LIBRARY_NAME

} // namespace Tolva::LibraryNotifications
