#pragma once

#include <QDBusConnection>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace Tolva {

// Shows files in the desktop's file manager: asks org.freedesktop.FileManager1 to select them, and
// when no file manager answers on the bus, opens their folder through QDesktopServices. No shell is
// ever run. Main thread; returns at once.
class FileReveal {
public:
    using FolderOpener = std::function<void(const QUrl& folder)>;

    explicit FileReveal(QDBusConnection bus = QDBusConnection::sessionBus(), FolderOpener opener = {});

    void reveal(const QStringList& files, const QString& folder) const;

private:
    QDBusConnection bus_;
    FolderOpener opener_;
};

} // namespace Tolva
