#pragma once

#include <QSet>
#include <QString>

#include <optional>

namespace Tolva {

class FileStore;

// The songs an import meets already, by the names the library keeps them under. A file found for an
// import is one of them by its place: its path below the library folder when it lies there, else the
// path or URL stored for a song kept outside, or a copy of it stored before. Import queue only, apart from `holds` (any thread).
class KnownFiles {
public:
    KnownFiles(const FileStore& store, QSet<QString> songIDs);

    // The identifier of the song this file (resolved) is, if the library has it.
    std::optional<QString> songFor(const QString& resolvedPath) const;
    // The song made of a copy of this file (resolved, outside the library folder) an earlier import
    // stored at its flat name, known by the copy's size and time without reading either.
    std::optional<QString> songCopiedFrom(const QString& resolvedPath) const;
    // The library keeps this file (resolved) where it lies.
    bool holds(const QString& resolvedPath) const;
    // Notes a song about to be added; false when the library has one by that name already.
    bool claim(const QString& songID);

private:
    const FileStore& store_;
    QSet<QString> songIDs_;
    // Whether any song is kept outside the library folder: only then is a path outside it looked up.
    bool keepsFilesOutside_ = false;
};

} // namespace Tolva
