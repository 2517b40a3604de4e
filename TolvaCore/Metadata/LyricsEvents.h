#pragma once

#include <QObject>

namespace Tolva {

// What a lyrics fetcher tells while it asks its providers: a search began, and ended (one end for each
// start, found or not). Both on the main thread. A receiver connects with a context object of its own.
class LyricsEvents final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void searchStarted();
    void searchEnded();
};

} // namespace Tolva
