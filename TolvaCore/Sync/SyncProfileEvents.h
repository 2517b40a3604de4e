#pragma once

#include <QObject>

namespace Tolva::Sync {

// What the sync profile storage tells, on the main thread, after each change to its profiles. Made by
// whoever opens the storage, so screens built before it can connect; a receiver connects with a context
// object of its own, so the connection ends with it.
class SyncProfileEvents final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void profilesChanged();
};

} // namespace Tolva::Sync
