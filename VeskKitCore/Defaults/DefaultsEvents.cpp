/*
 * Carries settings writes from the writer's thread to the code that reacts to them. The follow
 * functions connect a lambda directly to changed, so it runs inside the emit on the writer's
 * thread and passes the reaction to the main queue. followOnMainThread skips that hop when the
 * write is already on the main thread.
 */
#include "VeskKitCore/Defaults/DefaultsEvents.h"

#include "VeskKitCore/Dispatch/Dispatch.h"

#include <QPointer>

namespace VeskKitCore {

namespace {
// Dropping the connection does not recall a reaction already queued, so the context is checked
// again on its turn. Context and reaction share the main thread, so the context cannot die between
// the check and the call.
void reactWhileAlive(const QPointer<const QObject>& guard, const std::function<void(const Defaults::Key&)>& react,
                     const Defaults::Key& key)
{
    if (guard)
        react(key);
}
} // namespace

DefaultsEvents& DefaultsEvents::shared()
{
    static DefaultsEvents events;
    return events;
}

QMetaObject::Connection DefaultsEvents::follow(const QObject* context, QList<Defaults::Key> keys,
                                               std::function<void(const Defaults::Key&)> react)
{
    return followWhere(
        context, [keys = std::move(keys)](const Defaults::Key& key) { return keys.contains(key); }, std::move(react));
}

QMetaObject::Connection DefaultsEvents::follow(const QObject* context, std::function<void(const Defaults::Key&)> react)
{
    return followWhere(
        context, [](const Defaults::Key&) { return true; }, std::move(react));
}

QMetaObject::Connection DefaultsEvents::followOnMainThread(const QObject* context,
                                                           std::function<void(const Defaults::Key&)> react)
{
    return connect(
        &shared(), &DefaultsEvents::changed, context,
        [guard = QPointer<const QObject>(context), react = std::move(react)](const Defaults::Key& key) {
            if (isMainThread())
                reactWhileAlive(guard, react, key);
            else
                onMainQueue([guard, react, key] { reactWhileAlive(guard, react, key); });
        },
        Qt::DirectConnection);
}

QMetaObject::Connection DefaultsEvents::followWhere(const QObject* context,
                                                    std::function<bool(const Defaults::Key&)> wanted,
                                                    std::function<void(const Defaults::Key&)> react)
{
    return connect(
        &shared(), &DefaultsEvents::changed, context,
        [guard = QPointer<const QObject>(context), wanted = std::move(wanted),
         react = std::move(react)](const Defaults::Key& key) {
            // The filter runs on the writer's thread before the hop, so an unwanted key costs no
            // turn of the main queue; `wanted` must therefore be callable from any thread.
            if (wanted(key))
                onMainQueue([guard, react, key] { reactWhileAlive(guard, react, key); });
        },
        Qt::DirectConnection);
}

} // namespace VeskKitCore
