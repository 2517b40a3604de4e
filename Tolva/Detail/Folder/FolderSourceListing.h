#pragma once

#include "TolvaCore/Library/Presentation/FolderNode.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace Tolva {

// What a connected folder holds on disk, read on a worker. Folders reached through a symbolic link are
// never entered (a link loop cannot recurse, a link cannot lead elsewhere), reading stops `maxDepth`
// levels down, and a file whose real place lies outside the source's folder is left out.
namespace FolderSourceListing {

inline constexpr int maxDepth = 32;

// The folder at `directory` inside the source folder `root`, `depth` levels read: deeper folders are
// present but not loaded. Audio is known by the importer's extensions; a cloud placeholder stands for
// its file. Hidden folders are skipped. Subfolders by name and songs by file name, in the user's locale
// without regard to case. None when the folder is missing or lies outside `root`; an unreadable folder
// is loaded and empty.
std::optional<FolderNode> list(const QString& root, const QString& directory, const QString& name, int depth);

// Every song beneath the folder as far as `maxDepth`: its own first, then each subfolder's in order.
// None as for `list`.
std::optional<SongList> walk(const QString& root, const QString& directory, const QString& name);

// The real path of the source folder, or none when it is missing or no folder.
std::optional<QString> resolvedRoot(const QString& folder);

} // namespace FolderSourceListing

// The library's files as a pull of one source compares them: a file is the library's when a pull of the
// source brought in the file at the same place under the source's folder with the same size, or when a
// song of the library lies at that very place. A name alone never matches: same-named files of two
// folders are two files. Made and asked on a worker.
class LibraryFileIndex {
public:
    LibraryFileIndex() = default;
    // `root`: the source's folder; `pulled`: place under it ("/" between folders) → size, of the files
    // its pulls brought in that the library still has; `songs`: the library's file songs.
    LibraryFileIndex(const QString& root, QHash<QString, qint64> pulled, const SongList& songs);

    // Measures the file when a pull brought one in from its place.
    bool holds(const QString& file) const;

private:
    std::optional<QString> placeOf(const QString& file) const;

    QString root_; // the real path, with a final "/"
    QHash<QString, qint64> pulled_;
    QSet<QString> inPlace_; // places of the library's own songs under the source's folder
};

} // namespace Tolva
