#include "TolvaCore/Shell/OpenedFiles.h"

#include "TolvaCore/Import/ImportPaths.h"
#include "TolvaCore/Library/Library.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace Tolva::OpenedFiles {

SongPtr songForFile(Library& library, const QString& path)
{
    const QFileInfo file(path);
    if (!file.isFile())
        return nullptr;
    const QString canonical = file.canonicalFilePath();
    if (const std::optional<QString> folder = ImportPaths::libraryFolder()) {
        const QString root = QFileInfo(*folder).canonicalFilePath();
        if (!root.isEmpty() && canonical.startsWith(root + QLatin1Char('/')))
            if (SongPtr song = library.lookups().songForId(ImportPaths::relativePath(root, canonical)))
                return song;
    }
    return library.lookups().songForId(QUrl::fromLocalFile(canonical).toString(QUrl::FullyEncoded));
}

} // namespace Tolva::OpenedFiles
