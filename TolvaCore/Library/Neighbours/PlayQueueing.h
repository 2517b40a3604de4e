#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

namespace Tolva {

// What the library needs of the play queue it owns. The playback subsystem supplies the real queue;
// until then the library holds an empty one.
class PlayQueueing {
public:
    virtual ~PlayQueueing() = default;
    // True when the queue holds no song references (its unshuffled order is empty).
    virtual bool isEmpty() const = 0;
    // Main thread: starts reading the queue file saved by an earlier run; its songs arrive on a later turn.
    virtual void loadSavedState() = 0;
    // The songs played from the queue, oldest first.
    virtual SongList history() const { return {}; }
};

class DetachedPlayQueue final : public PlayQueueing {
public:
    bool isEmpty() const override { return true; }
    void loadSavedState() override {}
};

} // namespace Tolva
