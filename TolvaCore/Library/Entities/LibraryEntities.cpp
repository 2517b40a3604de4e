/*
 * Turns database rows into shared song, album and artist objects, with the context's entity cache
 * deciding whether a new one is needed. The paths follow one order: look the key up, make an
 * object only on a miss, then intern it and hand out what the cache returns, which may be another
 * thread's. Songs also need their user metadata, read once for all misses; albums and artists are
 * made from the row or name alone. New objects get the library as a weak pointer, and nothing is
 * kept here between calls.
 */
#include "TolvaCore/Library/Entities/LibraryEntities.h"

#include "TolvaCore/Library/Entities/DatabaseAlbum.h"
#include "TolvaCore/Library/Entities/DatabaseArtist.h"
#include "TolvaCore/Library/Entities/DatabaseSong.h"

#include "TolvaKernel/LibraryDatabase/VisibleSongRows.h"

#include <QHash>

namespace Tolva {

LibraryEntities::LibraryEntities(LibraryContext& context)
    : context_(context)
{
}

SongList LibraryEntities::allSongs(bool includeHidden)
{
    // The rows and the user data of new songs are both read inside this callback, on the database
    // it is handed.
    return context_.checkedRead("cachedDatabaseSongs", [&](const LibraryDatabase& database) {
        const std::vector<SongRecord> records =
            includeHidden ? database.utility().fetchAllSongRecords() : VisibleSongRows::all(database);
        return materializeSongs(records, database);
    });
}

// Works in two passes so that one query serves all songs not yet cached. For records A, B, C with
// only B cached, the first pass fills slot 1 and collects A and C; the second makes those two and
// skips slot 1. Slots follow the record index, which keeps the order.
SongList LibraryEntities::materializeSongs(const std::vector<SongRecord>& records, const LibraryDatabase& database)
{
    LibraryEntityCache& cache = context_.entityCache();
    SongList songs(records.size());
    std::vector<QString> missingIDs;
    for (std::size_t index = 0; index < records.size(); ++index) {
        songs[index] = cache.songFor(records[index].id);
        if (!songs[index])
            missingIDs.push_back(records[index].id);
    }
    if (missingIDs.empty())
        return songs;

    QHash<QString, UserMetadataRecord> metadata;
    try {
        metadata = database.userMetadata().userMetadataForSongIDs(missingIDs);
    } catch (const std::exception& error) {
        throw LibraryError::readFailed(QStringLiteral("materializeSongs"), error);
    }
    for (std::size_t index = 0; index < records.size(); ++index) {
        if (songs[index])
            continue;
        const SongRecord& record = records[index];
        // A song without a metadata row is passed on as nullopt; a failed read has already thrown
        // above.
        const auto found = metadata.constFind(record.id);
        // A row listed twice, or made meanwhile by another thread, becomes one song.
        songs[index] = songForRecord(record, found == metadata.constEnd() ? std::nullopt
                                                                          : std::optional<UserMetadataRecord>(*found));
    }
    return songs;
}

// `metadata` counts only for a song made here: a cached one keeps the user fields it already
// holds.
SongPtr LibraryEntities::songForRecord(const SongRecord& record, const std::optional<UserMetadataRecord>& metadata)
{
    if (SongPtr cached = context_.entityCache().songFor(record.id))
        return cached;
    return context_.entityCache().internSong(std::make_shared<DatabaseSong>(record, metadata, context_.weakLibrary()),
                                             record.id);
}

namespace {

// The cached album of each key, else one `make` makes, stored unless another thread stored one first.
template <class Row, class Key, class Make>
AlbumList internedAlbums(LibraryEntityCache& cache, const std::vector<Row>& rows, Key keyOf, Make make)
{
    AlbumList albums;
    albums.reserve(rows.size());
    for (const Row& row : rows) {
        QString key = keyOf(row);
        AlbumPtr album = cache.albumFor(key);
        if (!album)
            album = cache.internAlbum(make(row, key), key);
        albums.push_back(std::move(album));
    }
    return albums;
}

} // namespace

AlbumList LibraryEntities::albumsForRows(const std::vector<AlbumRow>& rows)
{
    return internedAlbums(
        context_.entityCache(), rows, [](const AlbumRow& row) { return row.key(); },
        [this](const AlbumRow& row, const QString& key) { return std::make_shared<DatabaseAlbum>(row, key, context_.weakLibrary()); });
}

// Shares the cache with the overload above: an equal key gives the same album, whichever overload
// made it first.
AlbumList LibraryEntities::albumsForRows(const std::vector<StoredGroupRows::StoredAlbum>& rows)
{
    return internedAlbums(
        context_.entityCache(), rows, [](const StoredGroupRows::StoredAlbum& stored) { return stored.key; },
        [this](const StoredGroupRows::StoredAlbum& stored, const QString& key) {
            return std::make_shared<DatabaseAlbum>(stored.row, key, stored.representative, context_.weakLibrary());
        });
}

ArtistList LibraryEntities::artistsForNames(const std::vector<QString>& names)
{
    ArtistList artists;
    artists.reserve(names.size());
    for (const QString& name : names) {
        // A name listed twice is made once: the second turn finds the artist the first one stored.
        ArtistPtr artist = context_.entityCache().artistFor(name);
        if (!artist)
            artist = context_.entityCache().internArtist(std::make_shared<DatabaseArtist>(name, context_.weakLibrary()), name);
        artists.push_back(std::move(artist));
    }
    return artists;
}

ArtistList LibraryEntities::artistsForRows(const std::vector<ArtistRow>& rows)
{
    std::vector<QString> names;
    names.reserve(rows.size());
    for (const ArtistRow& row : rows)
        names.push_back(row.name);
    return artistsForNames(names);
}

} // namespace Tolva
