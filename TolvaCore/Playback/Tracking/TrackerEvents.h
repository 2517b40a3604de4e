#pragma once

#include "TolvaCore/Playback/Tracking/SongMetaType.h"

#include <QObject>

namespace Tolva {

// What the play tracker tells about listening sessions, on the main thread, each once where the tracker
// decides it. `listened` is in seconds. A receiver connects with a context object of its own, so the
// connection ends with it.
class TrackerEvents final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // Once per session, when enough of the song was heard to count as a play.
    void thresholdReached(Tolva::SongPtr song, double listened);
    // At the end of a session with a song; `completed` when the song's own item played to its end.
    void sessionEnded(Tolva::SongPtr song, double listened, bool completed);
};

} // namespace Tolva
