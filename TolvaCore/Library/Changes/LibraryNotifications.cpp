/*
 * Defines the accessor for a name that the library posts and observes, handing out one shared
 * string instead of building a new one for each call.
 */
#include "TolvaCore/Library/Changes/LibraryNotifications.h"

namespace Tolva::LibraryNotifications {

// The function-local static is initialised once, on the first call, even when several threads make
// it together.
#define TOLVA_LIBRARY_NAME(function, text)                                                                     \
    const QString& function()                                                                                  \
    {                                                                                                          \
        static const QString name = QStringLiteral(text);                                                      \
        return name;                                                                                           \
    }

TOLVA_LIBRARY_NAME(manifestNeedsUpdate, "Library manifest needs update for sync.")

#undef TOLVA_LIBRARY_NAME

} // namespace Tolva::LibraryNotifications
