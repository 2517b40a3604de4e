#pragma once

#include "TolvaCore/Library/LibraryState.h"

#include "TolvaKernel/LibraryDatabase/AlbumRow.h"
#include "TolvaKernel/LibraryDatabase/SongRecord.h"

#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace Tolva {

// Point lookups and aggregate counts straight from the library database. Every answer reuses the
// objects of the entity cache, so one song, album or artist is one object however it was reached.
//
// These answer the screens and services as the library always has: a refused or failed read gives an
// empty answer (logged). Core code that must not mistake a failure for an empty library uses the
// checked reads (allSongs, materializeSongs), which throw LibraryError.
class LibraryLookups : public virtual LibraryState {
public:
    using Fingerprint = std::function<QString(const std::optional<QString>& title, const std::optional<QString>& albumTitle,
                                              const std::optional<QString>& albumArtistName,
                                              const std::optional<QString>& artistName)>;

    qint64 totalSongCount() const;
    qint64 visibleSongCount() const;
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
    AlbumPtr albumForKey(const QString& albumKey);
    ArtistPtr cachedArtistNamed(const QString& name);
    // Also an artist that is not a valid one, as long as some songs resolve to it (not cached).
    ArtistPtr databaseArtistNamed(const QString& name);
    QSet<QString> songFingerprints(const Fingerprint& fingerprint) const;
    // Every song that is not hidden, or every song. Read afresh at every call.
    SongList cachedDatabaseSongs(bool includeHidden = false);

    // The entity cache's album for each row, made and stored for rows it does not hold yet.
    AlbumList albumsForRows(const std::vector<AlbumRow>& rows);
    // The entity cache's artist of each name, made and stored for names it does not hold yet.
    ArtistList artistsForNames(const std::vector<QString>& names);

    // Checked reads. Throw LibraryError (databaseUnavailable or readFailed).
    SongList allSongs(bool includeHidden);
    // One song per record, in order, reusing cached songs. Throws LibraryError when the user data of
    // new songs cannot be read: a song built without it would later write zero counts over the stored
    // ones.
    SongList materializeSongs(const std::vector<SongRecord>& records, const LibraryDatabase& database);
    // songsForIds on a database already leased; throws LibraryError when the missing songs cannot be read.
    SongList songsForIds(const std::vector<QString>& identifiers, const LibraryDatabase& database);

protected:
    LibraryLookups() = default;

private:
    // Cached songs first; `fetchMissing` makes the others.
    SongList songsForIds(const std::vector<QString>& identifiers,
                         const std::function<SongList(const std::vector<QString>&)>& fetchMissing);
    template <class T>
    T aggregate(const char* name, T (*count)(const LibraryDatabase&)) const;
    SongPtr linearIndexedSongScan(const std::optional<QString>& title, const std::optional<QString>& albumArtistName,
                                  const std::optional<QString>& albumTitle, std::optional<int> trackNumber);
};

} // namespace Tolva
