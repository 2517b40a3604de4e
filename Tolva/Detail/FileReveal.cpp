/*
 * Picks the local files out of a URL list, shows files in the desktop's file manager, and copies
 * paths as text. Showing sends a ShowItems call over the D-Bus session bus without waiting for the
 * reply; with no bus, or when the reply is an error, the folder of the first path is opened
 * instead. An empty list does nothing, both when showing and when copying.
 */
#include "Tolva/Detail/FileReveal.h"

#include "Tolva/Detail/DetailLogging.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>

namespace Tolva::FileReveal {

QStringList localPaths(const QList<QUrl>& urls)
{
    QStringList paths;
    for (const QUrl& url : urls)
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths << url.toLocalFile();
    return paths;
}

namespace {

void openFolderOf(const QString& path)
{
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath())))
        qCWarning(lcDetail) << "No program opens the folder of" << path;
}

} // namespace

void showInFileManager(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    QStringList uris;
    for (const QString& path : paths)
        uris << QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolderOf(paths.front());
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << uris << QString();
    // Answered later on the GUI thread; a missing file manager falls back to the folder.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    // The reply comes after this function has returned, so the lambda holds its own copy of the
    // first path rather than a reference into the list.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [first = paths.front()](QDBusPendingCallWatcher* done) {
        if (done->isError()) {
            qCInfo(lcDetail) << "No file manager answers on the bus:" << done->error().message();
            openFolderOf(first);
        }
        // The watcher belongs to the application object and would otherwise stay until exit. It is
        // deleted later because its own signal is still being delivered here.
        done->deleteLater();
    });
}

void copyPaths(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(paths.join(QLatin1Char('\n')));
}

} // namespace Tolva::FileReveal
