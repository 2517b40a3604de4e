#pragma once

#include "TolvaCore/Library/Context/LibraryContext.h"

#include "TolvaModel/Entities/EntityPointers.h"

#include <QByteArray>
#include <QDateTime>

#include <vector>

namespace Tolva {

class LibrarySections;
class LibraryPlaylists;

// What the library's JSON text is made of.
struct LibraryJSONContent {
    QDateTime generatedAt;
    std::vector<ArtistList> artistSections;
    std::vector<AlbumList> albumSections;
    std::vector<SongList> songSections;
    PlaylistList playlists;
    qint64 albumSortingInArtist = 0;
};

// The JSON text of the library that nearby devices read: its artists, albums and songs in collation
// sections, its playlists and the album order of artist pages, as one object written piece by piece.
class LibraryJSONWriter {
public:
    LibraryJSONWriter(LibraryContext& context, LibrarySections& sections, LibraryPlaylists& playlists);
    // The text of the library now. `includingUserState` adds the user's flags, counts and dates to the
    // songs of the song sections (never to those of playlists). Hidden songs are never written.
    // Throws LibraryError(databaseUnavailable) while the library has no database (a restore restart is
    // awaited), LibraryExportError for a value JSON cannot carry or before the playlists are known:
    // a peer never receives a library with pieces missing.
    QByteArray writeLibraryJSON(bool includingUserState);

    // The text of the given content (any thread).
    static QByteArray writeDocument(const LibraryJSONContent& content, bool includingUserState);

private:
    LibraryContext& context_;
    LibrarySections& sections_;
    LibraryPlaylists& playlists_;
};

} // namespace Tolva
