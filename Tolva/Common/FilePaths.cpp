/*
 * Filters URLs down to local paths and passes path lists to the file manager or the clipboard; an
 * empty list does nothing, so existing clipboard text survives.
 */
#include "Tolva/Common/FilePaths.h"

#include "Tolva/Common/FileReveal.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>

namespace Tolva::FilePaths {

QStringList localPaths(const QList<QUrl>& urls)
{
    QStringList paths;
    for (const QUrl& url : urls)
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths << url.toLocalFile();
    return paths;
}

void showInFileManager(const QStringList& paths)
{
    // The emptiness test must come first, because front() needs an element.
    if (!paths.isEmpty())
        FileReveal().reveal(paths, QFileInfo(paths.front()).absolutePath());
}

void copyPaths(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(paths.join(QLatin1Char('\n')));
}

} // namespace Tolva::FilePaths
