#pragma once

#include "TolvaCore/Import/LocalFileImporter.h"
#include "TolvaCore/Shell/IncomingRequests.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace Tolva {

class Library;

// The "open" road: files and folders handed to the program at launch (a desktop "Open with", or
// `Tolva ~/Music/Album`) are imported; M3U and M3U8 files among them become stored playlists of the
// songs they name, one per file name: a file opened again finds the playlist it made. The application shell calls it with the arguments after the program's name.
namespace CommandLineOpen {

struct Request {
    QStringList importPaths;   // audio files and folders
    QStringList playlistFiles; // .m3u and .m3u8
    QStringList unusable;      // missing, or neither audio, folder nor playlist
};

// Options (anything starting with "-") are not paths; "file:" URLs are taken as their paths;
// relative paths are read against the current folder.
Request classify(const QStringList& arguments);
// The files among requests already classified; anything else is unusable.
Request fromRequests(const std::vector<IncomingRequest>& requests);

// Imports, then builds the playlists on the main thread; called on any thread. `done` gets the import's
// summary on the main thread, after `onQueue` got it on the import queue.
void open(const Request& request, const std::shared_ptr<LocalFileImporter>& importer,
          const std::weak_ptr<Library>& library, LocalFileImporter::SummaryHandler done = {},
          LocalFileImporter::SummaryHandler onQueue = {});

// Tells the user in one notice what was handed over that cannot be opened, with why where known (any
// thread); nothing when there is none.
void refuse(const QStringList& arguments, const QStringList& reasons = {});

// The line the program prints about an import.
QString describe(const LocalFileImporter::Summary& summary);

} // namespace CommandLineOpen
} // namespace Tolva
