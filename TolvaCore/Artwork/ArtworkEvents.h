#pragma once

#include "VeskKitCore/Dispatch/Dispatch.h"

#include <QObject>

#include <memory>

namespace Tolva {

// What the artwork pipeline tells the screens. Lives on the main thread and is emitted there; the image
// manager owns it and hands it out with itself (`ImageManager::events()`). A receiver connects with a
// context object of its own, queued, so it reloads on the next turn and the connection ends with it.
class ArtworkEvents final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Emits `updateNeeded` on the main thread while the events live: at once when called there, else on
    // the main thread's next turn. Any thread.
    static void announceUpdate(std::weak_ptr<ArtworkEvents> events)
    {
        const auto emitNow = [events = std::move(events)] {
            if (const auto living = events.lock())
                emit living->updateNeeded();
        };
        if (VeskKitCore::isMainThread())
            emitNow();
        else
            VeskKitCore::onMainQueue(emitNow);
    }

signals:
    // Shown artwork may be stale (artwork was purged, or fake artwork was switched): every row, tile and
    // page asks for its artwork again.
    void updateNeeded();
};

} // namespace Tolva
