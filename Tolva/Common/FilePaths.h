#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>

namespace Tolva::FilePaths {

// The local files among the URLs' paths, in order (remote and empty URLs left out).
QStringList localPaths(const QList<QUrl>& urls);
// Asks the desktop's file manager to show the files selected (org.freedesktop.FileManager1); without
// one, opens the first file's folder. Never runs a shell command.
void showInFileManager(const QStringList& paths);
// The paths, one a line, on the clipboard.
void copyPaths(const QStringList& paths);

} // namespace Tolva::FilePaths
