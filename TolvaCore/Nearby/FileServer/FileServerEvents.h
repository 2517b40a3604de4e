#pragma once

#include <QObject>

namespace Tolva::FileServer {

// What the file server's switch tells, emitted on the main thread where the run is kept. A receiver
// connects with a context object of its own, so the connection ends with it.
class FileServerEvents final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // A run started, ended, or could not start.
    void runChanged();
};

} // namespace Tolva::FileServer
