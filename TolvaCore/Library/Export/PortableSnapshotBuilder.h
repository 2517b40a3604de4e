#pragma once

#include "TolvaCore/Library/Export/PortableArchivableLibrary.h"
#include "TolvaCore/Library/Export/PortablePlaylists.h"

#include "TolvaCore/Foundation/Archives/ArchivableSong.h"

#include <QHash>
#include <QString>

#include <vector>

namespace Tolva {

// Builds the snapshot of the local library that leaves the device: every song, album and artist
// becomes an archived copy (one copy per song identifier, shared by its section, album and artist);
// hidden songs are left out everywhere, and the copies carry no favourite or skip flag. The library's
// own objects are never changed. One builder per snapshot, on the calling thread.
class PortableSnapshotBuilder {
public:
    struct Source {
        std::vector<ArtistList> artistSections;
        std::vector<AlbumList> albumSections;
        std::vector<SongList> songSections;
        PortablePlaylists::Runs playlists;
    };

    // Every song of the library, in library order: the first song of an identifier gives its copy.
    explicit PortableSnapshotBuilder(const SongList& allSongs);

    PortableArchivableLibraryPtr build(const Source& source);

    // The archived copy of the song, made once per identifier.
    ArchivableSongPtr archived(const SongPtr& song);
    // The archived copies of the songs that are not hidden, in order.
    SongList archivedVisible(const SongList& songs);
    AlbumPtr archived(const AlbumPtr& album);
    ArtistPtr archived(const ArtistPtr& artist);

    // A smart or utility list as a new user playlist (a new identifier each time) of its current songs
    // in its own order; a user playlist itself, or a copy with its identifier when it holds hidden songs.
    static PlaylistPtr portableSmartPlaylist(const PlaylistPtr& playlist);
    static PlaylistPtr portableUserPlaylist(const PlaylistPtr& playlist);

private:
    QHash<QString, ArchivableSongPtr> table_;
};

} // namespace Tolva
