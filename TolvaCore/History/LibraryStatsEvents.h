#pragma once

#include <QObject>

namespace Tolva {

// What the library statistics tell: emitted on the main thread, once the caches were cleared.
class LibraryStatsEvents final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void cachesCleared();
};

} // namespace Tolva
