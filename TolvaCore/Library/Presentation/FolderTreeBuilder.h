#pragma once

#include "TolvaCore/Library/Presentation/FolderNode.h"

#include <QStringList>
#include <QUrl>

#include <optional>

namespace Tolva {

// Builds the folder tree of songs as they lie under the music folder, and finds a node again by its
// path after a rebuild. Holds no state; every call runs on the caller's thread.
class FolderTreeBuilder {
public:
    FolderTreeBuilder() = delete;

    // The tree under the current music folder; without one, the empty root "Music" (no song placed).
    static FolderNode buildTree(const SongList& songs);
    // The same under the given folder (none: no music folder).
    static FolderNode buildTree(const SongList& songs, const std::optional<QUrl>& musicFolder);
    // Places the song in the folder at this "/"-separated path below the node (empty pieces ignored).
    static void insert(const SongPtr& song, const QString& folderPath, FolderNode& node);
    static void insert(const SongPtr& song, const QStringList& components, FolderNode& node);
    // The node at the path below the root (the root for the empty path), or none.
    static std::optional<FolderNode> nodeAtPath(const QString& path, const FolderNode& root);

    // The path of the song's file relative to the music folder; just its file name when it lies
    // outside that folder or there is none.
    static QString relativePath(const Song& song);
    static QString relativePath(const Song& song, const std::optional<QUrl>& musicFolder);
};

} // namespace Tolva
