#pragma once

#include "TolvaCore/Playback/Queue/QueueTypes.h"

#include <QObject>

namespace Tolva {

// What the play queue tells the rest of the program. It lives on the main thread with its queue and
// emits there. The current item and the contents are told on the turn after the edit, once however many
// edits that turn made (the contents with the reason of the first); the modes are told at once. A
// receiver connects with a context object of its own, so the connection ends with it.
class QueueEvents final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void currentItemChanged();
    void contentsChanged(Tolva::QueueChangeReason reason);
    void modesChanged();
};

} // namespace Tolva
