#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <vector>

namespace Tolva {

// What the program does with a text handed to it from outside (a command-line argument, a URL the
// desktop opens it with, or the arguments a second start forwards). Only local regular files or
// folders and the program's own "tolva:" URLs are accepted; nothing is ever fetched. The one
// classifier of such texts: the launch and the import's open road both read its answer.
struct IncomingRequest {
    enum class Kind {
        importFile,   // an audio file or a folder, as a local file URL
        playlistFile, // an M3U or M3U8 file, as a local file URL
        ownUrl,       // a "tolva:" URL
        shortcut,     // a desktop action, "--shortcut=<type>"
        rejected,
    };
    Kind kind = Kind::rejected;
    QUrl url;
    QString reason;   // why it was rejected
    QString argument; // the text as it was handed over
};

namespace IncomingRequests {

inline constexpr const char* ownScheme = "tolva";

// One argument: an absolute or relative path (against the given working folder), a "file:" URL or a
// "tolva:" URL.
IncomingRequest classify(const QString& argument, const QString& workingFolder);
// Every text that is not an option ("-...", up to a "--"), in order; of the options only the
// desktop actions ("--shortcut=<type>") are requests.
std::vector<IncomingRequest> classifyAll(const QStringList& texts, const QString& workingFolder);
// The same for a program's argument list, whose first element is the program's name.
std::vector<IncomingRequest> classifyArguments(const QStringList& arguments, const QString& workingFolder);

// The commands another process may give through a "tolva:" URL's host: nothing beyond bringing the
// player forward, play/pause, previous and next.
enum class OwnCommand { openPlayer, playPause, previous, next };
std::optional<OwnCommand> ownCommand(const QUrl& url);

} // namespace IncomingRequests
} // namespace Tolva
