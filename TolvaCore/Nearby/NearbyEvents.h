#pragma once

#include "TolvaCore/Nearby/Trust/Multipeer.h"

#include <QObject>
#include <QString>

namespace Tolva::Multipeer {

// What the nearby layer tells the rest of the program, each emitted once where the change is stored. It
// lives on the main thread and the nearby parts emit there. A receiver connects with a context object of its own, so the
// connection ends with it; with its context on the main thread, a signal from another thread reaches it
// queued, which is its one hop.
class NearbyEvents final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // The device whose library is open here went away.
    void browsedPeerLost();
    // What the sync debug header shows changed.
    void syncDebugInfoChanged();
    // Files from a device: begun, under way (0 to 1, at the pace a screen redraws) and ended, however
    // they ended.
    void receivingFilesStarted();
    void receivingFilesProgressed(double fraction);
    void receivingFilesStopped();
    // This user's own pair request was answered, or will not go.
    void pairRequestResolved(QString fingerprint, Tolva::Multipeer::PairRequestOutcome outcome);
};

} // namespace Tolva::Multipeer
