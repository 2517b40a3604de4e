/*
 * Turns command-line arguments into an import. classify sorts them into paths to import, playlist
 * files and unusable ones without changing anything. open then prints a line for each unusable
 * one, hands the paths to the importer, and leaves the playlists to the handler that runs with the
 * import's summary. That order lets a playlist match songs added by the same request. The library
 * is held weakly throughout, so waiting work does not keep it alive.
 */
#include "TolvaCore/Import/CommandLineOpen.h"

#include "TolvaCore/Import/AudioFiles.h"
#include "TolvaCore/Import/ImportQueues.h"
#include "TolvaCore/Import/PlaylistFileImporter.h"
#include "TolvaCore/Library/Library.h"

#include "VeskKitCore/Console.h"
#include "VeskKitCore/Dispatch/Dispatch.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace Tolva::CommandLineOpen {

namespace {

bool isPlaylistFile(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QStringLiteral("m3u") || suffix == QStringLiteral("m3u8");
}

void importPlaylists(const QStringList& files, const std::weak_ptr<Library>& weakLibrary)
{
    for (const QString& file : files) {
        // Each playlist is its own background task: reading and matching happen there, and only
        // the finished song list goes to the main queue. The library is locked again there because
        // it may have ended in between.
        ImportQueues::background().async([file, weakLibrary] {
            const auto library = weakLibrary.lock();
            if (!library)
                return;
            const SongList matched = PlaylistFileImporter::songs(PlaylistFileImporter::readPlaylist(file), library->songs());
            const QString name = PlaylistFileImporter::playlistName(file);
            VeskKitCore::onMainQueue([weakLibrary, name, matched] {
                if (const auto alive = weakLibrary.lock())
                    alive->mutations().createUserPlaylist(name, matched);
            });
        });
    }
}

} // namespace

Request classify(const QStringList& arguments)
{
    Request request;
    for (const QString& argument : arguments) {
        if (argument.isEmpty() || argument.startsWith(u'-'))
            continue;
        QString path = argument;
        if (argument.startsWith(QStringLiteral("file:")))
            path = QUrl(argument).toLocalFile();
        // A relative argument counts from the current directory, and cleanPath removes "." and
        // ".." parts: "../a/./b.mp3" typed in /home/x becomes /home/a/b.mp3.
        path = QDir::cleanPath(QDir::current().absoluteFilePath(path));
        const QFileInfo info(path);
        // A folder is accepted without a look inside. What fits nowhere is kept as it was typed,
        // so the message shows the user's own words.
        if (info.isDir() || (info.isFile() && AudioFiles::isAudioFile(path)))
            request.importPaths << path;
        else if (info.isFile() && isPlaylistFile(path))
            request.playlistFiles << path;
        else
            request.unusable << argument;
    }
    return request;
}

void open(const Request& request, const std::shared_ptr<LocalFileImporter>& importer, const std::weak_ptr<Library>& library,
          LocalFileImporter::SummaryHandler done)
{
    for (const QString& unusable : request.unusable)
        VeskKitCore::printLine(QStringLiteral("Cannot open ") + unusable + QStringLiteral(": no audio file, folder or playlist there"));
    if (!importer)
        return;
    const QStringList playlists = request.playlistFiles;
    // Holds copies, since it may run after open has returned and the request is gone.
    auto finish = [playlists, library, done](const LocalFileImporter::Summary& summary) {
        // With playlists alone nothing is found, so no "Imported 0 of 0" line appears; a failure
        // is still printed.
        if (summary.found > 0 || summary.failure)
            VeskKitCore::printLine(describe(summary));
        importPlaylists(playlists, library);
        if (done)
            done(summary);
    };
    if (request.importPaths.isEmpty() && playlists.isEmpty())
        return;
    importer->open(request.importPaths, finish);
}

QString describe(const LocalFileImporter::Summary& summary)
{
    // A failure replaces the counts. Otherwise only counts above zero are added, as in "Imported 3
    // of 5 audio files; 2 already in the library".
    if (summary.failure)
        return QStringLiteral("Import failed: ") + *summary.failure;
    QString line = QStringLiteral("Imported %1 of %2 audio files").arg(summary.added).arg(summary.found);
    if (summary.duplicates > 0)
        line += QStringLiteral("; %1 already in the library").arg(summary.duplicates);
    if (summary.unreadable > 0)
        line += QStringLiteral("; %1 could not be read").arg(summary.unreadable);
    if (summary.failedToStore > 0)
        line += QStringLiteral("; %1 could not be copied into the library folder").arg(summary.failedToStore);
    if (summary.listingIncomplete)
        line += QStringLiteral("; some folders could not be read");
    return line;
}

} // namespace Tolva::CommandLineOpen
