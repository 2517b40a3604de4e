#pragma once

#include <QDateTime>
#include <QString>

namespace Tolva {

// One listening session: the song, when the session ended, how long was actually listened (seconds)
// and the play tracker's completed flag. In `play_events` the database gives it an identifier.
struct PlayEvent {
    QString songIdentifier;
    QDateTime timestamp;
    double listenDuration = 0;
    bool completed = false;

    bool operator==(const PlayEvent& other) const = default;
};

} // namespace Tolva
