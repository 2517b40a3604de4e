#pragma once

#include "TolvaCore/Library/Context/LibraryContext.h"

#include "TolvaKernel/LibraryDatabase/UtilityQueries.h"

#include <QStringList>
#include <QUrl>

#include <functional>
#include <vector>

namespace Tolva {

class LibraryEntities;
class LibraryLookups;

// The list queries of the utility lists, statistics and home screen: one statement each, materialised
// into the library's entities. Except for materializeAllSongs, these answer screens: while a restore
// restart is awaited, without a database, or when the statement fails (logged as "<name> SQL
// failed: <error>") they answer empty. Artist names and album keys that resolve to nothing are left
// out.
class LibraryLists {
public:
    LibraryLists(LibraryContext& context, LibraryEntities& entities, LibraryLookups& lookups);
    // Every song; throws LibraryError when they cannot be read (callers feed it into writes).
    SongList materializeAllSongs();
    SongList likedSongRecords();
    SongList recentlyAddedSongRecords(int limit);
    SongList topPlayedSongRecords(int limit);
    SongList topSkippedSongRecords(int limit);
    SongList recentlyPlayedSongRecords(int limit);
    SongList fileBasedSongRecords();
    SongList compilationSongRecords();
    SongList losslessSongRecords();
    SongList lossySongRecords();
    SongList duplicateSongRecords();
    SongList skippedSongRecords();
    SongList shuffleableSongRecords();
    // The metadata keys are the raw values of the editable metadata keys ("title", "artistName", ...).
    SongList songRecordsMissingFields(const QStringList& metadataKeys, bool allMissing);

    // The utility lists as song identifiers, made into no song; they answer empty as the lists do.
    using IdentifierList = UtilityQueries::IdentifierList;
    PackedIdentifiers songIdentifiers(IdentifierList list, int limit = -1);
    PackedIdentifiers duplicateSongIdentifiers();
    PackedIdentifiers songIdentifiersMissingFields(const QStringList& metadataKeys, bool allMissing);
    // The songs of identifiers in one batch: living songs from the entity cache, the others read in one
    // query. Unknown identifiers are left out.
    SongList songsForIdentifiers(const std::vector<QString>& identifiers);

    ArtistList topArtistNamesOrderedByPlayCount(int limit);
    ArtistList topArtistNamesOrderedByLikedSongCount(int limit);
    ArtistList topArtistNamesOrderedBySongCount(int limit);
    ArtistList randomArtistNames(int limit);
    AlbumList randomAlbumKeys(int limit);
    std::vector<QUrl> fileBasedSongURLs();

private:
    SongList songList(const char* logName, const std::function<std::vector<SongRecord>(const LibraryDatabase&)>& query);
    PackedIdentifiers identifiers(const char* logName, const std::function<PackedIdentifiers(const LibraryDatabase&)>& query);
    ArtistList artistList(const char* logName, const std::function<std::vector<QString>(const LibraryDatabase&)>& query);
    LibraryContext& context_;
    LibraryEntities& entities_;
    LibraryLookups& lookups_;
};

} // namespace Tolva
