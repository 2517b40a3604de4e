#pragma once

#include "TolvaCore/Library/Changes/LibraryEvents.h"
#include "TolvaCore/Playback/Player/PlayerEvents.h"
#include "TolvaCore/Playback/Queue/QueueEvents.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace Tolva::Car {

// The one place the car screen listens to the rest of the program while it is open. Every reaction
// runs on the GUI thread, whatever thread posted. GUI thread.
class CarNotificationHandler {
public:
    struct Reactions {
        std::function<void()> sectionOrderChanged;
        std::function<void()> libraryDidUpdate;
        std::function<void()> smartPlaylistsDidUpdate;
        std::function<void()> playerStateDidChange;
        std::function<void()> currentItemDidChange;
        std::function<void()> queueModesDidChange;
    };

    // Without player events (no player) the player's state and its queue are not followed; without the
    // library's, its changes.
    CarNotificationHandler(Reactions reactions, PlayerEvents* player, QueueEvents* queue, LibraryEvents* library)
        : reactions_(std::move(reactions)), player_(player), queue_(queue), library_(library)
    { }
    void start();
    void stop()
    {
        tokens_.clear();
        receiver_.reset();
    }
    bool isActive() const { return receiver_ != nullptr; }

private:
    // The reaction on the GUI thread's next turn, unless the handler stopped by then.
    std::function<void()> later(const std::function<void()>* reaction);

    Reactions reactions_;
    QPointer<PlayerEvents> player_;
    QPointer<QueueEvents> queue_;
    QPointer<LibraryEvents> library_;
    // The settings', the player's, the queue's and the library's events reach the handler through this
    // while it is started.
    std::unique_ptr<QObject> receiver_;
    std::vector<std::shared_ptr<bool>> tokens_;
};

} // namespace Tolva::Car
