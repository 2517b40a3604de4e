#pragma once

#include <QString>

#include <optional>

namespace Tolva::FileServer {

// A download's file in the library folder, from the still percent-encoded path the router cut from the
// target. Only regular files that resolve (symbolic links followed) inside the library folder are
// served; anything else is one of the refusals below, each answered 404.
struct ServedFile {
    enum class Refusal {
        badPath,   // not decodable as UTF-8, or holding "..", a NUL or a leading "/": "Not Found"
        noLibrary, // there is no library folder: "Not Found"
        missing,   // nothing there, a folder, or outside the library folder once resolved: "File not found"
    };
    QString path; // resolved
    quint64 size = 0;
    QString contentType;
};

struct ServedFileLookup {
    std::optional<ServedFile> file;
    ServedFile::Refusal refusal = ServedFile::Refusal::missing;
};

// Reads the file system; call it off the main thread.
ServedFileLookup findServedFile(const QString& encodedPath, const std::optional<QString>& libraryFolder);

// The content type of a file-name extension (compared lower-cased).
QString mimeTypeForExtension(const QString& extension);

} // namespace Tolva::FileServer
