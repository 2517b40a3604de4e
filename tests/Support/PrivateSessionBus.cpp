#include "PrivateSessionBus.h"

namespace TestSupport {

PrivateSessionBus::PrivateSessionBus()
    : daemon_(QStringLiteral("dbus-daemon"),
              {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")})
{
    if (daemon_.isRunning())
        address_ = daemon_.readLine(5000).trimmed();
}

QDBusConnection PrivateSessionBus::connect(const QString& name) const
{
    return QDBusConnection::connectToBus(address_, name);
}

} // namespace TestSupport
