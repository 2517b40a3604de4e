#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <vector>

namespace Tolva {

// What the program does with a text handed to it from outside (a command-line argument, a URL the
// desktop opens it with, or the arguments a second start forwards). Only local regular files or
// folders and the program's own "tolva:" URLs are accepted; nothing is ever fetched.
struct IncomingRequest {
    enum class Kind {
        importFile,   // a regular file or a folder, as a local file URL
        ownUrl,       // a "tolva:" URL
        rejected,
    };
    Kind kind = Kind::rejected;
    QUrl url;
    QString reason; // why it was rejected
};

namespace IncomingRequests {

inline constexpr const char* ownScheme = "tolva";

// One argument: an absolute or relative path (against the given working folder), a "file:" URL or a
// "tolva:" URL.
IncomingRequest classify(const QString& argument, const QString& workingFolder);
// Every argument after the program name that is not an option ("-...", up to a "--"), in order.
std::vector<IncomingRequest> classifyArguments(const QStringList& arguments, const QString& workingFolder);

} // namespace IncomingRequests
} // namespace Tolva
