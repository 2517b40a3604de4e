/*
 * Puts the service object and its two adaptors on a bus connection under a fixed path and name,
 * and takes them off again on destruction. Property changes are sent as a hand-built signal
 * carrying the adaptor's current values, while seeks go out through the adaptor's own signal.
 */
#include "Platform/Mpris/MprisService.h"

#include "Platform/Mpris/MprisAdaptors.h"

#include <QDBusMessage>

namespace Platform {

const QString& MprisService::serviceName()
{
    static const QString name = QStringLiteral("org.mpris.MediaPlayer2.tolva");
    return name;
}

const QString& MprisService::objectPath()
{
    static const QString path = QStringLiteral("/org/mpris/MediaPlayer2");
    return path;
}

MprisService::MprisService(MprisPlayer& player, QDBusConnection connection)
    : player_(player), connection_(std::move(connection))
{
    // Made before the object is registered, so the interfaces are there for the first call; as
    // children, they are deleted with this object.
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);
    if (!connection_.isConnected())
        return;
    if (!connection_.registerObject(objectPath(), this))
        return;
    // The name comes after the object, so a client that sees the name appear finds the object in
    // place.
    registered_ = connection_.registerService(serviceName());
    // Another player holds the name: the object must not stay on the connection, whose thread would
    // otherwise still reach it after it is gone.
    if (!registered_)
        connection_.unregisterObject(objectPath());
}

MprisService::~MprisService()
{
    if (registered_) {
        connection_.unregisterService(serviceName());
        connection_.unregisterObject(objectPath());
    }
}

void MprisService::propertiesChanged(const QStringList& names)
{
    if (!registered_ || names.isEmpty())
        return;
    // Callers give only names; the values are read here, so the player must already hold the new
    // state.
    auto* adaptor = findChild<MprisPlayerAdaptor*>();
    QVariantMap changed;
    for (const QString& name : names)
        changed.insert(name, adaptor->property(name.toUtf8().constData()));
    QDBusMessage signal = QDBusMessage::createSignal(objectPath(), QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The last list names properties changed without a value; it is empty because each value is
    // sent.
    signal << QStringLiteral("org.mpris.MediaPlayer2.Player") << changed << QStringList();
    connection_.send(signal);
}

void MprisService::seeked(qint64 positionMicroseconds)
{
    if (auto* adaptor = findChild<MprisPlayerAdaptor*>())
        emit adaptor->Seeked(positionMicroseconds);
}

void MprisService::refuseCall(const QString& message)
{
    // Outside a bus call there is nobody to answer.
    if (calledFromDBus())
        sendErrorReply(QDBusError::InvalidArgs, message);
}

} // namespace Platform
