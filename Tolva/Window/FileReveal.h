#pragma once

#include <QDBusConnection>
#include <QString>
#include <QUrl>

#include <functional>

namespace Tolva {

// Shows a file or folder in the desktop's file manager, selected: through org.freedesktop.FileManager1
// on the session bus, or, when no file manager answers there, by opening the folder that holds it. The
// path is handed over as a URL, never through a shell. Never blocks: the fallback runs when the bus
// answers. GUI thread.
namespace FileReveal {

using OpenUrl = std::function<void(const QUrl&)>;

// `openUrl` none: QDesktopServices.
void reveal(const QString& path, const QDBusConnection& bus = QDBusConnection::sessionBus(), OpenUrl openUrl = {});

} // namespace FileReveal
} // namespace Tolva
