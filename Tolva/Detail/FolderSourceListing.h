#pragma once

#include "TolvaCore/Library/Presentation/FolderNode.h"

#include <QHash>
#include <QString>
#include <QUrl>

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

// The library's files as a pull compares them: a file is the library's when a file of the library
// has its name and its size. Sizes come from the library's records; a record without one is measured
// on disk, and only when its name matches. Made and asked on a worker.
class LibraryFileIndex {
public:
    LibraryFileIndex() = default;
    explicit LibraryFileIndex(const SongList& songs);

    // Measures the file when a library file has its name.
    bool holds(const QString& file) const;

private:
    struct Entry {
        QUrl url;
        std::optional<qint64> size;
    };
    QHash<QString, std::vector<Entry>> byName_;
};

} // namespace Tolva
