#pragma once

#include "ChildProcess.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantList>
#include <QString>

namespace TestSupport {

// A D-Bus session bus of the test's own: a dbus-daemon started for it and stopped with it, so tests
// never touch the user's bus. Start it before the test starts threads of its own.
class PrivateSessionBus {
public:
    PrivateSessionBus();

    bool isRunning() const { return !address_.isEmpty(); }
    const QString& address() const { return address_; }
    // A new connection to the bus, as another process would have.
    QDBusConnection connect(const QString& name) const;
    // Calls the method from a thread of its own, on the named connection, as another process would,
    // while this thread's event loop serves the call; the reply (an error after ten seconds).
    QDBusMessage callFromAnotherThread(const QString& connectionName, const QString& service, const QString& path,
                                       const QString& interface, const QString& method,
                                       const QVariantList& arguments = {}) const;

private:
    RunningProgram daemon_;
    QString address_;
};

} // namespace TestSupport
