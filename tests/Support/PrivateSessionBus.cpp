// A D-Bus session bus of the test's own, so no test ever touches the user's bus.
#include "PrivateSessionBus.h"

#include "EventLoop.h"

#include <QDBusInterface>

#include <atomic>
#include <thread>

namespace TestSupport {

PrivateSessionBus::PrivateSessionBus()
    : daemon_(QStringLiteral("dbus-daemon"),
              {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")})
{
    // The daemon prints its address as a line on standard output. If it did not start, address_
    // stays empty, and isRunning() reads that as not running.
    if (daemon_.isRunning())
        address_ = daemon_.readLine(5000).trimmed();
}

QDBusConnection PrivateSessionBus::connect(const QString& name) const
{
    return QDBusConnection::connectToBus(address_, name);
}

QDBusMessage PrivateSessionBus::callFromAnotherThread(const QString& connectionName, const QString& service,
                                                     const QString& path, const QString& interface,
                                                     const QString& method, const QVariantList& arguments) const
{
    QDBusMessage reply;
    std::atomic<bool> done{false};
    // The call blocks its thread until the reply comes. Made from this thread, it would stop the
    // event loop that a service living here needs to answer it.
    std::thread caller([&] {
        QDBusConnection connection = QDBusConnection::connectToBus(address_, connectionName);
        QDBusInterface target(service, path, interface, connection);
        reply = target.callWithArgumentList(QDBus::Block, method, arguments);
        done = true;
    });
    processEventsUntil([&] { return done.load(); }, std::chrono::milliseconds(10000));
    // Joined before returning, since the thread uses this function's locals by reference; it also
    // makes reply complete before it is read.
    caller.join();
    return reply;
}

} // namespace TestSupport
