/*
 * Keeps one flag in step with the active power profile on the system bus. An asynchronous read
 * fetches the first value, change notifications bring later ones, and both end in
 * setSavingPower(), which signals only real changes.
 */
#include "Tolva/Player/PowerSaver.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace Tolva {

namespace {
const QString service = QStringLiteral("net.hadess.PowerProfiles");
const QString path = QStringLiteral("/net/hadess/PowerProfiles");
const QString interfaceName = QStringLiteral("net.hadess.PowerProfiles");
const QString profileProperty = QStringLiteral("ActiveProfile");
} // namespace

std::shared_ptr<PowerSaver> PowerSaver::followingSystem()
{
    TOLVA_ASSERT_MAIN_THREAD();
    auto saver = std::make_shared<PowerSaver>();
    saver->followSystem();
    return saver;
}

void PowerSaver::followSystem()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    // Subscribing comes before the first read, so a change made between the two is not missed. The
    // slot is matched by its text, so its name and parameter types must stay the same here and in
    // the class.
    bus.connect(service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"), this,
                SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    readProfile();
}

void PowerSaver::readProfile()
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << interfaceName << profileProperty;
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(call), this);
    // With this object as parent and context, the answer is dropped if the object goes first.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *finished;
        // No daemon: the system is taken as not saving power.
        if (!reply.isError())
            setSavingPower(savesPower(reply.value().variant().toString()));
    });
}

void PowerSaver::propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated)
{
    // The signal is shared by all interfaces of the object path, so others are filtered out.
    if (interface != interfaceName)
        return;
    if (changed.contains(profileProperty))
        setSavingPower(savesPower(changed.value(profileProperty).toString()));
    else if (invalidated.contains(profileProperty))
        readProfile();
}

void PowerSaver::setSavingPower(bool saving)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (saving == saving_)
        return;
    // Stored before the signal, so a slot that calls isSavingPower() reads the new state.
    saving_ = saving;
    emit savingPowerChanged(saving);
}

} // namespace Tolva
