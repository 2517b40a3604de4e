#pragma once

#include "TolvaCore/Library/Context/LibraryContext.h"

#include "TolvaKernel/LibraryDatabase/AlbumRow.h"
#include "TolvaKernel/LibraryDatabase/ArtistRow.h"
#include "TolvaKernel/LibraryDatabase/SongRecord.h"
#include "TolvaKernel/LibraryDatabase/StoredGroupRows.h"
#include "TolvaKernel/LibraryDatabase/UserMetadataRecord.h"

#include <optional>
#include <vector>

namespace Tolva {

// Makes the library's song, album and artist objects from rows, reusing those the entity cache holds:
// one row is one object however often, and from however many threads, it is reached.
class LibraryEntities {
public:
    explicit LibraryEntities(LibraryContext& context);

    // Every song (or every visible one). Throws LibraryError (databaseUnavailable or readFailed): a
    // failed read must never pass for an empty library.
    SongList allSongs(bool includeHidden);
    // One song per record, in order. Throws LibraryError when the user data of new songs cannot be
    // read: a song built without it would later write zero counts over the stored ones.
    SongList materializeSongs(const std::vector<SongRecord>& records, const LibraryDatabase& database);
    // The cached song of the record, else a new one, stored unless another thread stored one first.
    SongPtr songForRecord(const SongRecord& record, const std::optional<UserMetadataRecord>& metadata);
    // The entity cache's album for each row, made and stored for rows it does not hold yet.
    AlbumList albumsForRows(const std::vector<AlbumRow>& rows);
    // The same for stored rows, by the keys they carry.
    AlbumList albumsForRows(const std::vector<StoredGroupRows::StoredAlbum>& rows);
    // The entity cache's artist of each name, made and stored for names it does not hold yet.
    ArtistList artistsForNames(const std::vector<QString>& names);
    ArtistList artistsForRows(const std::vector<ArtistRow>& rows);

private:
    LibraryContext& context_;
};

} // namespace Tolva
