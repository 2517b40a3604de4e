#pragma once

#include "VeskKitCore/Dispatch/CoalescedCall.h"

#include <QObject>

#include <utility>

namespace VeskKitCore {

// A change with nothing to tell but that it happened (the theme, the text size, the watch's library): the
// part that stores the state keeps one, receivers connect `changed` with a context of their own, so the
// connection ends with them. Emitted on the main thread.
class ChangeSignal final : public QObject {
    Q_OBJECT
public:
    explicit ChangeSignal(QObject* parent = nullptr);

    // Main thread: at once.
    void announce();
    // Any thread: on the main thread's next turn, once however often it was asked in this one.
    void announceNextTurn() const;

signals:
    void changed();

private:
    CoalescedCall nextTurn_;
};

// A connection that ends with its holder (or with its receiver's context, whichever goes first).
class ScopedConnection {
public:
    ScopedConnection() = default;
    explicit ScopedConnection(QMetaObject::Connection connection) : connection_(std::move(connection)) {}
    ScopedConnection(ScopedConnection&& other) noexcept : connection_(std::exchange(other.connection_, {})) {}
    ScopedConnection& operator=(ScopedConnection&& other) noexcept
    {
        if (this != &other) {
            reset();
            connection_ = std::exchange(other.connection_, {});
        }
        return *this;
    }
    ~ScopedConnection() { reset(); }

    void reset() { QObject::disconnect(std::exchange(connection_, {})); }
    bool isActive() const { return bool(connection_); }

private:
    QMetaObject::Connection connection_;
};

} // namespace VeskKitCore
