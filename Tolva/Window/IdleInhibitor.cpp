/*
 * Turns a wanted or not wanted state into Inhibit and UnInhibit calls, using the cookie that the
 * first returns to undo it. The state lives in a shared block that the reply handler also holds,
 * so a late answer can be settled without the inhibitor.
 */
#include "Tolva/Window/IdleInhibitor.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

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
    // Cleared first: if the cookie is still on its way, release() finds none and the reply handler
    // sends the release when it sees this.
    state_->wanted = false;
    release(*state_);
}

void IdleInhibitor::setInhibited(bool inhibited)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (inhibited == state_->wanted)
        return;
    state_->wanted = inhibited;
    if (inhibited)
        inhibit(state_);
    else
        release(*state_);
}

void IdleInhibitor::inhibit(const std::shared_ptr<State>& state)
{
    // One request at a time: switching on, off and on again before the answer leaves a single call
    // pending, and its cookie is kept because the state is wanted again.
    if (state->awaitingCookie || state->cookie)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = screenSaverCall(QStringLiteral("Inhibit"));
    call << QCoreApplication::applicationName() << QStringLiteral("Showing the artwork full screen");
    state->awaitingCookie = true;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    // No context object is given, so the handler also runs after the inhibitor is destroyed. It
    // captures the shared state and not the inhibitor.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [state](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        state->awaitingCookie = false;
        const QDBusPendingReply<uint> reply = *finished;
        if (reply.isError()) {
            qCInfo(Log::ui) << "The screen saver cannot be held off:" << reply.error().name();
            return;
        }
        state->cookie = reply.value();
        if (!state->wanted)
            release(*state);
    });
}

void IdleInhibitor::release(State& state)
{
    if (!state.cookie)
        return;
    QDBusMessage call = screenSaverCall(QStringLiteral("UnInhibit"));
    call << *state.cookie;
    // Dropped as the release is sent, so a cookie is given back once and a later inhibit() can ask
    // for a new one.
    state.cookie.reset();
    QDBusConnection::sessionBus().asyncCall(call);
}

} // namespace Tolva
