#pragma once

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Notifications/NotificationCenter.h"

#include <QPointer>
#include <QStringList>

#include <vector>

namespace Tolva {

// Observations that call the owner's reload() on the GUI thread's next turn after each of the named
// notifications, for as long as the owner lives.
template <class Owner>
std::vector<VeskKitCore::NotificationObservation> reloadOnChange(Owner* owner, const QStringList& names)
{
    std::vector<VeskKitCore::NotificationObservation> observations;
    QPointer<Owner> self(owner);
    for (const QString& name : names)
        observations.push_back(VeskKitCore::NotificationCenter::defaultCenter().addObserver(name, nullptr, [self](const VeskKitCore::Notification&) {
            VeskKitCore::onMainQueue([self] {
                if (self)
                    self->reload();
            });
        }));
    return observations;
}

} // namespace Tolva
