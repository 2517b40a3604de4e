/*
 * Resolves a song's location and the music folder to canonical paths and yields the file only when
 * it lies inside.
 */
#include "WatchTransfer/Sync/WatchSourceFiles.h"

#include <QFileInfo>

namespace Tolva::WatchSourceFiles {

std::optional<QString> sourcePath(const SongRecord& song, const QString& musicFolder)
{
    const auto url = song.resolvedAssetURL();
    if (!url || !url->isLocalFile() || musicFolder.isEmpty())
        return std::nullopt;
    const QString file = QFileInfo(url->toLocalFile()).canonicalFilePath();
    const QString root = QFileInfo(musicFolder).canonicalFilePath();
    // The slash keeps siblings out: root /m/Music does not admit /m/Music2/a.mp3.
    if (file.isEmpty() || root.isEmpty() || !file.startsWith(root + QLatin1Char('/')) || !QFileInfo(file).isFile())
        return std::nullopt;
    return file;
}

} // namespace Tolva::WatchSourceFiles
