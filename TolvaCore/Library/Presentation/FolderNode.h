#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QHashFunctions>
#include <QString>

#include <functional>
#include <vector>

namespace Tolva {

// One folder of a tree of songs as they lie on disk: its subfolders and the songs directly inside it.
// A value; equal to another node with the same path, whatever their contents.
struct FolderNode {
    QString name;                       // the folder's own name
    QString path;                       // relative to the tree's root, "/"-joined; empty for the root
    std::vector<FolderNode> subfolders; // the folders directly inside
    SongList directSongs;               // the songs directly inside, not those of subfolders
    bool isLoaded = true;               // false while a browser has not read the folder yet

    // Loaded, without direct songs, and every subfolder empty. A folder not read yet is never empty,
    // so its parents are not either.
    bool isEmpty() const;
    // The direct songs, then each subfolder's songs in subfolder order (depth first).
    SongList allSongs() const;
    int directSongCount() const { return static_cast<int>(directSongs.size()); }
    int totalSongCount() const;
    int subfolderCount() const { return static_cast<int>(subfolders.size()); }
    int visibleSubfolderCount() const;

    bool operator==(const FolderNode& other) const { return path == other.path; }
};

} // namespace Tolva

template <>
struct std::hash<Tolva::FolderNode> {
    std::size_t operator()(const Tolva::FolderNode& node) const noexcept { return qHash(node.path); }
};
