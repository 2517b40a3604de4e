#pragma once

#include <QString>

namespace Tolva::ListeningNotifications {

// Posted by the library statistics on the main thread when its caches were cleared.
inline QString statsDidInvalidate() { return QStringLiteral("LibraryStats.didInvalidate"); }

} // namespace Tolva::ListeningNotifications
