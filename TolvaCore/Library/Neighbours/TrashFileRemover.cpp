/*
 * Moves a deleted song's file to the trash and prunes the folders this leaves empty, climbing from
 * the file's own folder towards "Artists".
 */
#include "TolvaCore/Library/Neighbours/TrashFileRemover.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Tolva {

bool TrashFileRemover::moveToTrash(const QString& path, QString* failure)
{
    QFile file(path);
    if (file.moveToTrash())
        return true;
    if (failure)
        *failure = file.errorString();
    return false;
}

void TrashFileRemover::removeEmptyArtistFolders(const QString& removedFilePath, const QString& libraryFolder)
{
    const QString artists = QFileInfo(QDir(libraryFolder).filePath(QStringLiteral("Artists"))).canonicalFilePath();
    // The canonical path is empty when the folder does not exist, and then nothing is removed.
    if (artists.isEmpty())
        return;
    // The slash keeps "Artists" itself out of the loop: after "Artists/A/B" and "Artists/A" the
    // climb ends.
    const QString prefix = artists + QLatin1Char('/');
    QString folder = QFileInfo(removedFilePath).absolutePath();
    while (folder.startsWith(prefix)) {
        QDir dir(folder);
        // rmdir removes only an empty folder, so a file that arrived meanwhile keeps its folder.
        if (!dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System) || !QDir().rmdir(folder))
            return;
        folder = QFileInfo(folder).absolutePath();
    }
}

} // namespace Tolva
