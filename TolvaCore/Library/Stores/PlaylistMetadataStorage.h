#pragma once

#include "TolvaKernel/LibraryDatabase/PlaylistRecord.h"

#include "TolvaModel/Entities/EntityPointers.h"

#include <QDateTime>
#include <QString>

#include <utility>
#include <vector>

namespace Tolva {

class LibraryContext;
class LibraryMirror;

// Stores the user playlists (all of them, in display order) as the "user" rows of playlists and
// playlist_songs, replacing the stored ones in one write. Does nothing until the stored playlists were
// loaded in this process (a save before that, or after a failed load, would replace them with an
// empty or partial list). One per library, which owns it; callers reach it through the library.
class PlaylistMetadataStorage {
public:
    // A playlist as stored: its row and the identifiers of its resolved songs, in stored order.
    using StoredPlaylist = std::pair<PlaylistRecord, std::vector<QString>>;

    PlaylistMetadataStorage(LibraryContext& context, LibraryMirror& mirror);
    // Returns at once; the write is queued on the library's database queue.
    void save(const PlaylistList& userPlaylists);

    // The rows of the list: entries that are not user playlists are left out, and of two playlists
    // with one identifier only the first is kept.
    static std::vector<StoredPlaylist> storedForm(const PlaylistList& userPlaylists, const QDateTime& lastModified);

private:
    LibraryContext& context_;
    LibraryMirror& mirror_;
};

} // namespace Tolva
