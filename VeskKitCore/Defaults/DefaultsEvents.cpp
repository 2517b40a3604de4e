#include "VeskKitCore/Defaults/DefaultsEvents.h"

#include "VeskKitCore/Dispatch/Dispatch.h"

#include <QPointer>

namespace VeskKitCore {

DefaultsEvents& DefaultsEvents::shared()
{
    static DefaultsEvents events;
    return events;
}

QMetaObject::Connection DefaultsEvents::follow(const QObject* context, QList<Defaults::Key> keys,
                                               std::function<void(const Defaults::Key&)> react)
{
    return connect(
        &shared(), &DefaultsEvents::changed, context,
        [guard = QPointer<const QObject>(context), keys = std::move(keys), react = std::move(react)](const Defaults::Key& key) {
            if (!keys.contains(key))
                return;
            onMainQueue([guard, react, key] {
                if (guard)
                    react(key);
            });
        },
        Qt::DirectConnection);
}

} // namespace VeskKitCore
