/*
 * Works out where a pulled file sits under its source's folder, and stores or lists those places
 * through ImportedFileRows. PulledFile::of builds the relative path that record later saves beside
 * the size and the song.
 */
#include "TolvaCore/Import/PulledFiles.h"

#include "TolvaKernel/LibraryDatabase/ImportedFileRows.h"
#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace Tolva {

std::optional<PulledFile> PulledFile::of(const QString& sourceKey, const QString& root, const QString& file, qint64 size)
{
    if (root.isEmpty())
        return std::nullopt;
    // The trailing slash keeps siblings out: with root "/m", the file "/m2/x.mp3" does not start
    // with "/m/".
    const QString folder = root.endsWith(u'/') ? root : root + u'/';
    // The file's folder is taken with its links resolved, as the root is; the file keeps its own name.
    const QFileInfo info(file);
    // canonicalPath is empty when the folder does not exist; the path is then only tidied as text.
    const QString directory = info.dir().canonicalPath();
    const QString clean = directory.isEmpty() ? QDir::cleanPath(file) : directory + u'/' + info.fileName();
    if (!clean.startsWith(folder) || clean.size() == folder.size())
        return std::nullopt;
    return PulledFile{sourceKey, clean.mid(folder.size()), size};
}

namespace PulledFiles {

void record(LibraryDatabase& database, const PulledFile& file, const QString& songID)
{
    ImportedFileRows::recordPulled(database, file.sourceKey, file.relativePath, file.size, songID, QDateTime::currentDateTimeUtc());
}

QHash<QString, qint64> ofSource(const LibraryDatabase& database, const QString& sourceKey)
{
    return ImportedFileRows::pulledOf(database, sourceKey);
}

} // namespace PulledFiles
} // namespace Tolva
