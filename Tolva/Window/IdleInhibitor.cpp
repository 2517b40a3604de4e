#include "Tolva/Window/IdleInhibitor.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

namespace Tolva {

namespace {

QDBusMessage screenSaverCall(const QString& method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                                          QStringLiteral("org.freedesktop.ScreenSaver"), method);
}

} // namespace

IdleInhibitor::IdleInhibitor(QObject* parent) : QObject(parent) {}

IdleInhibitor::~IdleInhibitor()
{
    wanted_ = false;
    release();
}

void IdleInhibitor::setInhibited(bool inhibited)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (inhibited == wanted_)
        return;
    wanted_ = inhibited;
    if (inhibited)
        inhibit();
    else
        release();
}

void IdleInhibitor::inhibit()
{
    if (awaitingCookie_ || cookie_)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = screenSaverCall(QStringLiteral("Inhibit"));
    call << QCoreApplication::applicationName() << QStringLiteral("Showing the artwork full screen");
    awaitingCookie_ = true;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        awaitingCookie_ = false;
        const QDBusPendingReply<uint> reply = *finished;
        if (reply.isError()) {
            qCInfo(Log::ui) << "The screen saver cannot be held off:" << reply.error().message();
            return;
        }
        cookie_ = reply.value();
        if (!wanted_)
            release();
    });
}

void IdleInhibitor::release()
{
    if (!cookie_)
        return;
    QDBusMessage call = screenSaverCall(QStringLiteral("UnInhibit"));
    call << *cookie_;
    cookie_.reset();
    QDBusConnection::sessionBus().asyncCall(call);
}

} // namespace Tolva
