/*
 * Sorts what was handed over into paths to import, playlist files and unusable arguments, then
 * acts on them. open() reports the unusable ones first and starts the import; playlists are read
 * only after it has finished, so that they can match songs it has just added. Each playlist file
 * then passes from the background queue through the database queue to the main queue, where
 * keepPlaylist() stores it. The library is held weakly between these steps, so work still queued
 * does not keep it alive.
 */
#include "TolvaCore/Shell/CommandLineOpen.h"

#include "TolvaCore/Foundation/Notices.h"
#include "TolvaCore/Import/ImportQueues.h"
#include "TolvaCore/Import/ImportShortfall.h"
#include "TolvaCore/Import/PlaylistFileImporter.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Playlists/UserPlaylist.h"

#include "VeskKitCore/Console.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace Tolva::CommandLineOpen {

namespace {

// The list may hold other kinds of playlist, so only a UserPlaylist counts; the name must match
// exactly, including case.
bool holdsUserPlaylistNamed(Library& library, const QString& name)
{
    const PlaylistList user = library.playlistLists().userPlaylists();
    return std::any_of(user.begin(), user.end(), [&](const PlaylistPtr& playlist) {
        return std::dynamic_pointer_cast<UserPlaylist>(playlist) && playlist->name() == name;
    });
}

// A playlist file opened again finds the playlist it made before; a new one is stored at once, so it
// is there after a restart, and announced after it is stored. Main thread.
void keepPlaylist(Library& library, const QString& name, const SongList& songs)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // An existing playlist is left as it is, even if the file now names other songs. As this runs
    // on the main thread, the second of two files with one name already finds the playlist of the
    // first.
    if (holdsUserPlaylistNamed(library, name))
        return;
    // Until the stored playlists are in, a new list would hide them and could not be stored.
    if (!library.userPlaylistsLoaded()) {
        Notices::post(Notice::Kind::readFailed, "Notices.PlaylistNotMade", {name}, {});
        return;
    }
    // The playlist has to be created before the list is fetched again for storing, or the stored
    // list would lack it.
    library.mutations().createUserPlaylist(name, songs);
    library.storeUserPlaylists(library.playlistLists().userPlaylists());
    library.setNeedsSave();
    library.neighbours().listManager->notifyPlaylistsUpdated(false);
}

void importPlaylists(const QStringList& files, const std::weak_ptr<Library>& weakLibrary)
{
    for (const QString& file : files) {
        ImportQueues::background().async([file, weakLibrary] {
            const auto library = weakLibrary.lock();
            if (!library)
                return;
            // Reading and matching stay on the background queue, so a long playlist does not block
            // the main thread.
            const SongList matched = PlaylistFileImporter::songs(PlaylistFileImporter::readPlaylist(file), library->songs());
            const QString name = PlaylistFileImporter::playlistName(file);
            // Through the database queue, so the playlists stored before the launch are in first.
            library->runOnDatabaseQueue([weakLibrary, name, matched] {
                // Captures the weak pointer, not the locked one, so the library may go away before
                // the main queue gets here; the playlist is then dropped.
                VeskKitCore::onMainQueue([weakLibrary, name, matched] {
                    if (const auto alive = weakLibrary.lock())
                        keepPlaylist(*alive, name, matched);
                });
            });
        });
    }
}

} // namespace

Request classify(const QStringList& arguments)
{
    return fromRequests(IncomingRequests::classifyAll(arguments, QDir::currentPath()));
}

Request fromRequests(const std::vector<IncomingRequest>& requests)
{
    Request request;
    for (const IncomingRequest& incoming : requests) {
        switch (incoming.kind) {
        case IncomingRequest::Kind::importFile:
            // Cleaning turns "/music/a/../b" into "/music/b", so one file reached by two spellings
            // has one path.
            request.importPaths << QDir::cleanPath(incoming.url.toLocalFile());
            break;
        case IncomingRequest::Kind::playlistFile:
            request.playlistFiles << QDir::cleanPath(incoming.url.toLocalFile());
            break;
        case IncomingRequest::Kind::shortcut: // not a file: the shell runs it
            break;
        case IncomingRequest::Kind::ownUrl:
        case IncomingRequest::Kind::rejected:
            // Kept as it was typed, since refuse() shows these names to the user. The program's
            // own URLs land here because they name no file to open.
            request.unusable << incoming.argument;
            break;
        }
    }
    return request;
}

void open(const Request& request, const std::shared_ptr<LocalFileImporter>& importer, const std::weak_ptr<Library>& library,
          LocalFileImporter::SummaryHandler done, LocalFileImporter::SummaryHandler onQueue)
{
    // Comes before the importer check, so the user hears about unusable arguments even when
    // nothing can be imported.
    refuse(request.unusable);
    if (!importer)
        return;
    const QStringList playlists = request.playlistFiles;
    auto finish = [playlists, library, done](const LocalFileImporter::Summary& summary) {
        // An open that found no audio files and did not fail prints no line.
        if (summary.found > 0 || summary.failure)
            VeskKitCore::printLine(describe(summary));
        // This only queues the playlist work, so done does not wait for the playlists to be made.
        importPlaylists(playlists, library);
        if (done)
            done(summary);
    };
    // With nothing to open, neither done nor onQueue is called. Playlists alone still go through
    // the importer with an empty path list, because finish is what builds them.
    if (request.importPaths.isEmpty() && playlists.isEmpty())
        return;
    importer->open(request.importPaths, finish, std::move(onQueue));
}

void refuse(const QStringList& arguments, const QStringList& reasons)
{
    if (arguments.isEmpty())
        return;
    // first() must not be asked for more than the list holds, hence the minimum. If namesShown
    // were 3, five arguments would give three names and a closing text with the number 2.
    QStringList names = arguments.first(std::min<qsizetype>(arguments.size(), ImportShortfall::namesShown));
    if (arguments.size() > names.size())
        names << VeskKitCore::localizedString(QStringLiteral("Import.Incomplete.More"), QStringLiteral("Import"))
                     .arg(arguments.size() - names.size());
    Notices::post(Notice::Kind::requestRefused, "Notices.OpenRefused", {names.join(QStringLiteral(", "))}, reasons.join(u'\n'));
}

QString describe(const LocalFileImporter::Summary& summary)
{
    // A failure replaces the counts altogether.
    if (summary.failure)
        return QStringLiteral("Import failed: ") + *summary.failure;
    // Further parts appear only when they have something to tell: 8 added of 10 found with 2
    // duplicates gives "Imported 8 of 10 audio files; 2 already in the library".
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
