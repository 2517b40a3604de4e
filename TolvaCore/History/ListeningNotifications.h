#pragma once

#include "TolvaCore/Playback/Tracking/SongMetaType.h"

#include <QString>

namespace Tolva::ListeningNotifications {

// Posted by the play tracker on the main thread when a listening session of its current song ends.
// User info: "song" (a SongPtr in a QVariant), "duration" (double, seconds listened), "completed" (bool).
inline QString sessionEnded() { return QStringLiteral("PlayTracker.sessionEnded"); }
inline QString songKey() { return QStringLiteral("song"); }
inline QString durationKey() { return QStringLiteral("duration"); }
inline QString completedKey() { return QStringLiteral("completed"); }

// Posted by the listening history on the main thread; "event" holds the PlayEvent.
inline QString eventRecorded() { return QStringLiteral("ListeningHistory.eventRecorded"); }
inline QString eventKey() { return QStringLiteral("event"); }


// Posted by the library statistics on the main thread when its caches were cleared.
inline QString statsDidInvalidate() { return QStringLiteral("LibraryStats.didInvalidate"); }

} // namespace Tolva::ListeningNotifications
