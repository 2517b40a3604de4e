#pragma once

#include "VeskKitCore/Defaults/Defaults.h"

#include <QList>
#include <QObject>

#include <functional>

namespace VeskKitCore {

// What the settings tell of their writes. The settings are the process's own, and so are these.
class DefaultsEvents final : public QObject {
    Q_OBJECT
public:
    // The settings' events; made on first use.
    static DefaultsEvents& shared();

    // Calls `react` with the key on the main thread's turn after any of `keys` was written on any thread,
    // while the context (on the main thread) lives: what was written is read once its writer finished.
    static QMetaObject::Connection follow(const QObject* context, QList<Defaults::Key> keys,
                                          std::function<void(const Defaults::Key&)> react);
    // The same for a write of any key.
    static QMetaObject::Connection follow(const QObject* context, std::function<void(const Defaults::Key&)> react);
    // Calls `react` with every written key while the context (on the main thread) lives: at once for a
    // write on the main thread, on its turn for one on another. The hop is the dispatch's own, not a
    // queued connection, so what the writer did is seen to happen before it (by ThreadSanitizer too).
    static QMetaObject::Connection followOnMainThread(const QObject* context, std::function<void(const Defaults::Key&)> react);

signals:
    // Emitted on the writer's thread once the store holds the value (or lost it), for every write, equal
    // or not. A receiver connects with a context object of its own; one on the main thread follows it.
    void changed(const VeskKitCore::Defaults::Key& key);

private:
    DefaultsEvents() = default;
    static QMetaObject::Connection followWhere(const QObject* context, std::function<bool(const Defaults::Key&)> wanted,
                                               std::function<void(const Defaults::Key&)> react);
};

} // namespace VeskKitCore
