/*
 * Claims the program's bus name, passes a later start's arguments to the process that holds it,
 * and receives the calls that open files, show song information or continue an activity. claim
 * comes first: its answer tells whether to serve calls or to use forward. The slots check what
 * they were given and hand it to the handlers set from outside; while a handler is unset, its step
 * is skipped.
 */
#include "Tolva/Shell/ApplicationBus.h"

#include "Platform/Bus/BusArgumentLimits.h"
#include "Tolva/Common/WindowRequests.h"

#include "VeskKitCore/Dispatch/SerialQueue.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace Tolva {

ApplicationBus::ApplicationBus(QDBusConnection connection, QObject* parent)
    : QObject(parent), connection_(std::move(connection))
{
}

// Without ownership the name may belong to another process, so nothing is withdrawn.
ApplicationBus::~ApplicationBus()
{
    if (!owned_)
        return;
    connection_.unregisterObject(QString::fromLatin1(objectPath));
    connection_.unregisterService(QString::fromLatin1(serviceName));
}

ApplicationBus::Claim ApplicationBus::claim()
{
    if (!connection_.isConnected())
        return Claim::noBus;
    if (!connection_.registerService(QString::fromLatin1(serviceName))) {
        // Taken by a running start; anything else (a refusing bus) leaves us on our own.
        QDBusConnectionInterface* bus = connection_.interface();
        // A failed registration does not say why, so the bus is asked whether anyone holds the
        // name.
        if (bus && bus->isServiceRegistered(QString::fromLatin1(serviceName)).value())
            return Claim::alreadyRunning;
        return Claim::noBus;
    }
    owned_ = true;
    connection_.registerObject(QString::fromLatin1(objectPath), this, QDBusConnection::ExportScriptableSlots);
    return Claim::owned;
}

bool ApplicationBus::forward(const QStringList& arguments, const QString& workingFolder) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(serviceName), QString::fromLatin1(objectPath),
                                                       QString::fromLatin1(interfaceName), QStringLiteral("Open"));
    call << arguments << workingFolder;
    // Blocks the caller for up to five seconds. A timeout or an error comes back as another
    // message type and so gives false.
    const QDBusMessage reply = connection_.call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

// True means the caller must return at once. The error can only be sent during a bus call; a
// direct call is dropped silently.
bool ApplicationBus::refuses(const std::optional<QString>& refusal)
{
    if (!refusal)
        return false;
    if (calledFromDBus())
        sendErrorReply(QDBusError::InvalidArgs, *refusal);
    return true;
}

void ApplicationBus::Open(const QStringList& arguments, const QString& workingFolder)
{
    // The folder is checked as one more path, so the limit grows by one and the arguments keep
    // their full allowance.
    if (refuses(BusArgumentLimits::refusalForPaths(arguments + QStringList{workingFolder}, BusArgumentLimits::openedItems + 1)))
        return;
    if (openHandler_)
        openHandler_(arguments, workingFolder);
    // Runs even when the argument list is empty, so a plain second start still activates the
    // first.
    if (activateHandler_)
        activateHandler_();
}

void ApplicationBus::Activate()
{
    if (activateHandler_)
        activateHandler_();
}

void ApplicationBus::GetInfo(const QStringList& songIdentifiers)
{
    if (refuses(BusArgumentLimits::refusalForPaths(songIdentifiers, BusArgumentLimits::namedItems)))
        return;
    if (getInfoHandler_)
        getInfoHandler_(songIdentifiers);
}

void ApplicationBus::ContinueActivity(const QString& type, const QVariantMap& userInfo)
{
    // An activity this program does not know is the caller's mistake: it hears so instead of silence.
    if (!WindowRequests::activityKind(type)) {
        if (calledFromDBus())
            sendErrorReply(QStringLiteral("org.tolva.Tolva.Error.UnknownActivity"), QStringLiteral("Tolva does not know the activity “%1”.").arg(type));
        return;
    }
    if (activityHandler_)
        activityHandler_(type, userInfo);
}

} // namespace Tolva
