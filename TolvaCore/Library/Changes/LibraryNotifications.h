#pragma once

#include <QString>

namespace Tolva {

// The names the library posts and observes, exactly as they stand. What it tells the rest of the program
// goes through its typed events instead (LibraryEvents), and its own deferred work through
// LibraryDeferredWork.
namespace LibraryNotifications {

const QString& manifestNeedsUpdate();        // "Library manifest needs update for sync."

} // namespace LibraryNotifications
} // namespace Tolva
