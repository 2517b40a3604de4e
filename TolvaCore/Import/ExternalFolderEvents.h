#pragma once

#include <QObject>

namespace Tolva {

// What the external-folder manager tells, emitted on the main thread where the folder is stored. A
// receiver connects with a context object of its own, so the connection ends with it.
class ExternalFolderEvents final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // The library folder is another one now: chosen, reset to the default, or back after being missing.
    void folderChanged();
};

} // namespace Tolva
