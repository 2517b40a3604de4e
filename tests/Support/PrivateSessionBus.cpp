#include "PrivateSessionBus.h"

namespace TestSupport {

PrivateSessionBus::PrivateSessionBus() : daemon_(std::make_unique<QProcess>())
{
    daemon_->start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!daemon_->waitForStarted(5000))
        return;
    while (daemon_->waitForReadyRead(5000)) {
        if (!daemon_->canReadLine())
            continue;
        address_ = QString::fromUtf8(daemon_->readLine()).trimmed();
        break;
    }
}

PrivateSessionBus::~PrivateSessionBus()
{
    if (daemon_->state() != QProcess::NotRunning) {
        daemon_->terminate();
        if (!daemon_->waitForFinished(3000))
            daemon_->kill();
        daemon_->waitForFinished(3000);
    }
}

QDBusConnection PrivateSessionBus::connect(const QString& name) const
{
    return QDBusConnection::connectToBus(address_, name);
}

} // namespace TestSupport
