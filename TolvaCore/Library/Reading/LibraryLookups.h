#pragma once

#include "TolvaCore/Library/Context/LibraryContext.h"
#include "TolvaCore/Library/Entities/DatabaseSong.h"

#include "TolvaKernel/LibraryDatabase/AlbumRow.h"
#include "TolvaKernel/LibraryDatabase/SongRecord.h"
#include "TolvaKernel/LibraryDatabase/StoredGroupRows.h"

#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace Tolva {

class LibraryEntities;
class LibraryReadCaches;

// Point lookups and aggregate counts straight from the library database. Every answer reuses the
// objects of the entity cache, so one song, album or artist is one object however it was reached.
//
// These answer the screens and services as the library always has: a refused or failed read gives an
// empty answer (logged). Core code that must not mistake a failure for an empty library uses the
// checked reads of LibraryEntities, which throw LibraryError.
class LibraryLookups {
public:
    LibraryLookups(LibraryContext& context, LibraryEntities& entities, LibraryReadCaches& caches);

    using Fingerprint = std::function<QString(const std::optional<QString>& title, const std::optional<QString>& albumTitle,
                                              const std::optional<QString>& albumArtistName,
                                              const std::optional<QString>& artistName)>;

    qint64 totalSongCount() const;
    qint64 visibleSongCount() const;
    // False also when the database cannot answer.
    bool hasVisibleSongs() const;
    qint64 likedSongCount() const;
    double totalPlaybackDuration() const;
    qint64 totalFileSize() const;
    qint64 hiddenSongCount() const;
    qint64 skipWhenShufflingCount() const;
    qint64 shuffleableSongCount() const;
    qint64 totalPlayCount() const;
    qint64 songsWithPlayHistoryCount() const;
    qint64 fileBasedSongCount() const;
    qint64 totalAlbumCount() const;
    qint64 totalArtistCount() const;
    qint64 totalGenreCount() const;
    qint64 totalComposerCount() const;
    qint64 totalYearCount() const;

    SongPtr songForId(const QString& identifier);
    // The song with these identity fields (absent ones match anything); none when nothing matches.
    SongPtr indexedSong(const std::optional<QString>& title, const std::optional<QString>& albumArtistName,
                        const std::optional<QString>& albumTitle, std::optional<int> trackNumber);
    // In the order of the list; unknown identifiers are left out, repeated ones repeat.
    SongList songsForIds(const std::vector<QString>& identifiers);
    // In row order, each identifier once.
    SongList fetchSongsMatchingIds(const std::vector<QString>& identifiers);
    SongList fetchSongsInAlbumKey(const QString& albumKey);
    SongList fetchSongsByArtistName(const QString& artistName);
    // In the order of "Album sorting in artist".
    AlbumList fetchAlbumsByArtistName(const QString& artistName);
    // The album of this key (AlbumRow::key) and the valid artist of exactly this name, as the whole
    // lists hold them. One not held yet is read alone, without building or waiting for the lists, on
    // the calling thread like every read here: the main thread reads nothing before the database is open.
    AlbumPtr albumForKey(const QString& albumKey);
    ArtistPtr cachedArtistNamed(const QString& name);
    // The same for many names, one answer per name in their order (none where no artist has it), the
    // names not held read in one go.
    ArtistList cachedArtistsNamed(const std::vector<QString>& names);
    // Also an artist that is not a valid one, as long as some songs resolve to it (not cached).
    ArtistPtr databaseArtistNamed(const QString& name);
    // The albums (valid artists) whose title (name) folded for search contains `folded`, a non-empty
    // text folded the same way, in the order of the whole lists; read from the database, so a search
    // finds them before the whole lists are made.
    AlbumList albumsWithTitleContaining(const QString& folded);
    ArtistList artistsWithNameContaining(const QString& folded);
    // The albums with these exact titles (valid artists with these exact names), in the same order;
    // a search that found the names in the library's GroupNames reads only their songs.
    AlbumList albumsWithTitles(const std::vector<QString>& titles);
    ArtistList artistsNamed(const std::vector<QString>& names);
    // The same as albumsWithTitleContaining (artistsWithNameContaining) from the album and artist rows
    // the database keeps (StoredGroupRows): tens of thousands of rows rather than every song. None while
    // those rows wait for a change to be refreshed, or when the read fails.
    std::optional<AlbumList> storedAlbumsContaining(const QString& folded);
    std::optional<ArtistList> storedArtistsContaining(const QString& folded);
    // The objects of stored rows found elsewhere (a saved copy of them).
    AlbumList albumsOfStoredRows(const std::vector<StoredGroupRows::StoredAlbum>& rows);
    ArtistList artistsOfStoredNames(const std::vector<QString>& names);
    QSet<QString> songFingerprints(const Fingerprint& fingerprint) const;
    // Every song that is not hidden, or every song. Read afresh at every call.
    SongList cachedDatabaseSongs(bool includeHidden = false);

    // songsForIds on a database already leased; throws LibraryError when the missing songs cannot be read.
    SongList songsForIds(const std::vector<QString>& identifiers, const LibraryDatabase& database);

private:
    // Cached songs first; `fetchMissing` makes the others.
    SongList songsForIds(const std::vector<QString>& identifiers,
                         const std::function<SongList(const std::vector<QString>&)>& fetchMissing);
    template <class T>
    T aggregate(const char* name, T (*count)(const LibraryDatabase&)) const;
    // The album (artist) found in the whole list, which is built for it when not held.
    AlbumPtr albumInListing(const QString& albumKey);
    ArtistPtr artistInListing(const QString& name);
    SongPtr linearIndexedSongScan(const std::optional<QString>& title, const std::optional<QString>& albumArtistName,
                                  const std::optional<QString>& albumTitle, std::optional<int> trackNumber);

    LibraryContext& context_;
    LibraryEntities& entities_;
    LibraryReadCaches& caches_;
};

} // namespace Tolva
