#pragma once

#include <QObject>

namespace Tolva {

// What a reference manager tells of its map, owned by the manager. It lives on the main thread and emits
// there, two seconds after the last change of a burst. A receiver connects queued, with a context object
// of its own or holding what it reaches weakly, so that a receiver gone first is never called.
class SongRefEvents final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // The map of references to songs changed: readers resolve again and may drop what no longer resolves.
    void cacheUpdated();
};

} // namespace Tolva
