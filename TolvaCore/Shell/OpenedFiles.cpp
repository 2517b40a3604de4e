/*
 * Finds the library's song for a file on disk, and imports an opened file to play the song that
 * comes of it. The first is a direct lookup by path. The second hands the import two callbacks
 * sharing one slot, which the import-side one must fill before the main-queue one reads it.
 */
#include "TolvaCore/Shell/OpenedFiles.h"

#include "TolvaCore/Import/ImportPaths.h"
#include "TolvaCore/Import/LocalFileImporter.h"
#include "TolvaCore/Library/Library.h"

#include "VeskKitCore/Dispatch/Dispatch.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace Tolva::OpenedFiles {

SongPtr songForFile(Library& library, const QString& path)
{
    const QFileInfo file(path);
    if (!file.isFile())
        return nullptr;
    // Links are resolved on both sides, or the prefix test below could miss.
    const QString canonical = file.canonicalFilePath();
    if (const std::optional<QString> folder = ImportPaths::libraryFolder()) {
        const QString root = QFileInfo(*folder).canonicalFilePath();
        // The slash keeps /Music2 out of /Music; an empty root would match any path starting with
        // a slash.
        if (!root.isEmpty() && canonical.startsWith(root + QLatin1Char('/')))
            if (SongPtr song = library.lookups().songForId(ImportPaths::relativePath(root, canonical)))
                return song;
    }
    // Also reached when a file inside the library folder has no song under its relative path.
    return library.lookups().songForId(QUrl::fromLocalFile(canonical).toString(QUrl::FullyEncoded));
}

void importAndPlay(const CommandLineOpen::Request& request, const std::shared_ptr<LocalFileImporter>& importer,
                   const std::weak_ptr<Library>& library, std::function<void(const SongPtr&)> play,
                   std::function<void()> ended)
{
    // Neither callback runs in this case, `ended` included.
    if (!importer)
        return;
    const QStringList opened = request.importPaths;
    // Found on the import queue, played on the main queue after the one hop there.
    auto found = std::make_shared<SongPtr>();
    CommandLineOpen::open(
        request, importer, library,
        [found, play = std::move(play), ended = std::move(ended)](const LocalFileImporter::Summary&) {
            if (ended)
                ended();
            if (*found)
                play(*found);
        },
        [found, opened, library](const LocalFileImporter::Summary& summary) {
            // Two paths or two songs leave no single one to play.
            if (opened.size() != 1 || summary.songIDs.size() != 1)
                return;
            const auto held = library.lock();
            // A folder that brought one song passes the counts, so it is ruled out here.
            if (held && QFileInfo(opened.front()).isFile())
                *found = held->lookups().songForId(summary.songIDs.front());
        });
}

} // namespace Tolva::OpenedFiles
