#pragma once

#include "VeskKitCore/Notifications/NotificationCenter.h"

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

    explicit CarNotificationHandler(Reactions reactions) : reactions_(std::move(reactions)) { }
    void start();
    void stop()
    {
        observers_.clear();
        tokens_.clear();
    }
    bool isActive() const { return !observers_.empty(); }
    std::size_t observerCount() const { return observers_.size(); }

private:
    void observe(const QString& name, std::function<bool(const VeskKitCore::Notification&)> passes,
                 const std::function<void()>* reaction);

    Reactions reactions_;
    std::vector<VeskKitCore::NotificationObservation> observers_;
    std::vector<std::shared_ptr<bool>> tokens_;
};

} // namespace Tolva::Car
