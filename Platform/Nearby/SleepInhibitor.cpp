/*
 * Counts holds and keeps one logind inhibitor descriptor open while there are some. The first hold
 * sends an asynchronous request through acquire, and the reply stores the descriptor or, if the
 * holds have gone by then, closes it. Dropping the last hold runs release, which closes a stored
 * descriptor. Holds and the pending reply point back weakly, so neither keeps the object alive.
 */
#include "Platform/Nearby/SleepInhibitor.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>

#include <unistd.h>

namespace Tolva::Nearby {

std::shared_ptr<SleepInhibitor> SleepInhibitor::make()
{
    return std::shared_ptr<SleepInhibitor>(new SleepInhibitor());
}

SleepInhibitor::~SleepInhibitor()
{
    if (descriptor_)
        ::close(*descriptor_);
}

std::shared_ptr<void> SleepInhibitor::hold()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (holds_++ == 0)
        acquire();
    // The int is only a token: the deleter does the work, once, when the last copy of this hold
    // goes. Copies therefore count as one hold, and a hold may outlive the inhibitor.
    return std::shared_ptr<void>(new int(0), [weak = weak_from_this()](void* token) {
        delete static_cast<int*>(token);
        if (const auto self = weak.lock())
            self->release();
    });
}

void SleepInhibitor::acquire()
{
    // If the only hold goes and a new one comes before the reply (holds_ 1, 0, 1), the request
    // under way serves the new one and no second is sent.
    if (asking_ || descriptor_)
        return;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                                                       QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep:idle") << QCoreApplication::applicationName() << QStringLiteral("Transferring files with a nearby device")
         << QStringLiteral("block");
    asking_ = true;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [weak = weak_from_this()](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
        const auto self = weak.lock();
        if (!self)
            return;
        // Cleared on failure too, so that the next first hold can ask again.
        self->asking_ = false;
        if (reply.isError()) {
            qCInfo(Log::sync) << "The machine cannot be kept awake:" << reply.error().name();
            return;
        }
        // The reply's descriptor is closed with the reply: keep a copy of our own.
        const int descriptor = ::dup(reply.value().fileDescriptor());
        if (descriptor < 0)
            return;
        // The last hold went while the request was under way; release had no descriptor to close
        // then, so it is closed here.
        if (self->holds_ == 0) {
            ::close(descriptor);
            return;
        }
        self->descriptor_ = descriptor;
    });
}

void SleepInhibitor::release()
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (--holds_ > 0 || !descriptor_)
        return;
    ::close(*std::exchange(descriptor_, std::nullopt));
}

} // namespace Tolva::Nearby
