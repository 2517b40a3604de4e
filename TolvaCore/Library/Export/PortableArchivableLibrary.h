#pragma once

#include "TolvaCore/Library/Export/PortableLibrary.h"

#include <QJsonObject>

#include <memory>

namespace Tolva {

class PortableArchivableLibrary;
using PortableArchivableLibraryPtr = std::shared_ptr<PortableArchivableLibrary>;

// A portable library whose every artist, album, song and playlist is an archived entity, so that it
// can be stored whole. Its stored form is JSON (it replaces the older keyed archive): "sortedArtists",
// "sortedAlbums" and "sortedSongs" hold lists of lists of archived entities, "playlists" a list of
// archived playlists, "isPrivate" a flag.
class PortableArchivableLibrary : public PortableLibrary {
public:
    PortableArchivableLibrary(std::vector<ArtistList> sortedArtists, std::vector<AlbumList> sortedAlbums,
                              std::vector<SongList> sortedSongs, PlaylistList playlists);

    QJsonObject toJson() const;

    // The key whose value made decoding fail.
    enum class DecodingError { sortedArtists, sortedAlbums, sortedSongs, playlists };
    // Null when one of the four lists is missing, not a list (of lists), or holds an element that does
    // not decode as its archived entity. Whatever the stored "isPrivate" says, hidden songs leave the
    // song sections and every song's favourite and skip flags read false; clearing them reports
    // nothing to the library. The result's own isPrivate is false.
    static PortableArchivableLibraryPtr fromJson(const QJsonObject& object, DecodingError* error = nullptr);
};

} // namespace Tolva
