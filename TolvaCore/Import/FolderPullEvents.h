#pragma once

#include <QObject>

namespace Tolva {

// What the folder source downloader tells of its pulls, emitted on the main thread where its counters
// live. Overlapping batches are one pull: one start, one end. A receiver connects with a context object
// of its own, so the connection ends with it.
class FolderPullEvents final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void pullStarted();
    // The share of the pull's files done, 0 to 1, each time it moves by a percent.
    void pullProgressed(double fraction);
    void pullFinished();
};

} // namespace Tolva
