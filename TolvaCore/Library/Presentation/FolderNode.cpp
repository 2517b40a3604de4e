/*
 * Answers questions about a folder tree by recursing through its subfolders afresh on each call,
 * with no cached results.
 */
#include "TolvaCore/Library/Presentation/FolderNode.h"

#include <algorithm>

namespace Tolva {

bool FolderNode::isEmpty() const
{
    return isLoaded && directSongs.empty()
        && std::all_of(subfolders.begin(), subfolders.end(), [](const FolderNode& folder) { return folder.isEmpty(); });
}

SongList FolderNode::allSongs() const
{
    SongList songs = directSongs;
    for (const FolderNode& folder : subfolders) {
        const SongList below = folder.allSongs();
        songs.insert(songs.end(), below.begin(), below.end());
    }
    return songs;
}

int FolderNode::totalSongCount() const
{
    // Equals the size of allSongs() without building any list.
    int count = directSongCount();
    for (const FolderNode& folder : subfolders)
        count += folder.totalSongCount();
    return count;
}

int FolderNode::visibleSubfolderCount() const
{
    // A subfolder not read yet counts as visible: one unread, one loaded but empty and one with
    // songs give 2.
    return static_cast<int>(
        std::count_if(subfolders.begin(), subfolders.end(), [](const FolderNode& folder) { return !folder.isEmpty(); }));
}

} // namespace Tolva
