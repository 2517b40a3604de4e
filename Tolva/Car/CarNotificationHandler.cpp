#include "Tolva/Car/CarNotificationHandler.h"

#include "TolvaCore/Library/Changes/LibraryNotifications.h"
#include "TolvaCore/Playback/Player/PlayerEvents.h"
#include "TolvaCore/Playback/Queue/QueueEvents.h"

#include "TolvaModel/Defaults/DefaultsKeys.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Dispatch/Dispatch.h"

#include <memory>

namespace Tolva::Car {

void CarNotificationHandler::start()
{
    if (isActive())
        return;
    using VeskKitCore::Defaults;
    using VeskKitCore::Notification;
    const auto always = [](const Notification&) { return true; };
    observe(
        Defaults::Notifications::defaultsChanged(),
        [](const Notification& note) {
            const QVariant key = note.userInfo.value(Defaults::Notifications::UserInfo::rawKey());
            return key.typeId() == QMetaType::QString && key.toString() == DefaultsKey::librarySectionOrder().rawValue;
        },
        &reactions_.sectionOrderChanged);
    observe(LibraryNotifications::didUpdate(), always, &reactions_.libraryDidUpdate);
    observe(
        LibraryNotifications::playlistsDidUpdate(),
        [](const Notification& note) {
            if (note.userInfo.isEmpty())
                return false;
            for (const QVariant& value : note.userInfo)
                if (value.typeId() != QMetaType::Bool)
                    return false;
            return note.userInfo.value(LibraryNotifications::fromSmartPlaylistsKey()).toBool();
        },
        &reactions_.smartPlaylistsDidUpdate);
    receiver_ = std::make_unique<QObject>();
    if (player_)
        QObject::connect(player_, &PlayerEvents::stateChanged, receiver_.get(),
                         later(&reactions_.playerStateDidChange));
    if (queue_) {
        QObject::connect(queue_, &QueueEvents::currentItemChanged, receiver_.get(),
                         later(&reactions_.currentItemDidChange));
        QObject::connect(queue_, &QueueEvents::modesChanged, receiver_.get(), later(&reactions_.queueModesDidChange));
    }
}

void CarNotificationHandler::observe(const QString& name, std::function<bool(const VeskKitCore::Notification&)> passes,
                                     const std::function<void()>* reaction)
{
    observers_.push_back(VeskKitCore::NotificationCenter::defaultCenter().addObserver(
        name, nullptr, [passes = std::move(passes), hop = later(reaction)](const VeskKitCore::Notification& note) {
            if (passes(note))
                hop();
        }));
}

std::function<void()> CarNotificationHandler::later(const std::function<void()>* reaction)
{
    // The reaction hops to the GUI thread; the token it holds ends with stop(), so a hop landing
    // after it does nothing.
    auto alive = std::make_shared<bool>(true);
    tokens_.push_back(alive);
    return [reaction, weak = std::weak_ptr<bool>(alive)] {
        VeskKitCore::onMainQueue([reaction, weak] {
            if (weak.lock() && *reaction)
                (*reaction)();
        });
    };
}

} // namespace Tolva::Car
