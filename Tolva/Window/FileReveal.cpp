/*
 * Asks the file manager over D-Bus to show a path selected, and opens the enclosing folder when
 * the bus is not connected or the call comes back as an error. Both fallbacks go through the same
 * opener.
 */
#include "Tolva/Window/FileReveal.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>

namespace Tolva::FileReveal {

void reveal(const QString& path, const QDBusConnection& bus, OpenUrl openUrl)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (path.isEmpty())
        return;
    if (!openUrl)
        openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    if (!bus.isConnected()) {
        openUrl(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    // The watcher has no parent, so the handler deletes it. The lambda holds the folder and the
    // opener itself because reveal has returned by then.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [folder, openUrl = std::move(openUrl)](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<> reply = *finished;
        if (!reply.isError())
            return;
        qCInfo(Log::ui) << "No file manager answered on the bus:" << reply.error().name();
        openUrl(folder);
    });
}

} // namespace Tolva::FileReveal
