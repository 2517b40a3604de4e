/*
 * Sends the file list over D-Bus and lets the asynchronous reply decide whether the folder opener
 * is needed. Without files or a bus connection the opener is used at once.
 */
#include "Tolva/Common/FileReveal.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QLoggingCategory>

namespace Tolva {

namespace {

Q_LOGGING_CATEGORY(lcReveal, "tolva.reveal")

void openWithDesktop(const QUrl& folder)
{
    QDesktopServices::openUrl(folder);
}

} // namespace

FileReveal::FileReveal(QDBusConnection bus, FolderOpener opener)
    : bus_(std::move(bus)), opener_(opener ? std::move(opener) : FolderOpener(openWithDesktop))
{
}

void FileReveal::reveal(const QStringList& files, const QString& folder) const
{
    const QUrl folderUrl = QUrl::fromLocalFile(folder);
    if (files.isEmpty() || !bus_.isConnected()) {
        if (!folder.isEmpty())
            opener_(folderUrl);
        return;
    }
    QStringList uris;
    for (const QString& file : files)
        uris.append(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded));
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << uris << QString();
    // The watcher belongs to the application and its handler keeps copies of the opener and the
    // URL, so the reply can arrive after this object, perhaps a temporary, is gone.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, opener = opener_, folderUrl] {
        // Deletion is deferred because this runs inside the watcher's own signal.
        watcher->deleteLater();
        if (!watcher->isError())
            return;
        qCInfo(lcReveal) << "no file manager on the bus, opening the folder:" << watcher->error().name();
        if (!folderUrl.isEmpty())
            opener(folderUrl);
    });
}

} // namespace Tolva
