#pragma once

#include "TolvaKernel/LibraryDatabase/AlbumRow.h"
#include "TolvaKernel/LibraryDatabase/DatabaseAccess.h"
#include "TolvaKernel/LibraryDatabase/SongRecord.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace Tolva {

// Lookups of particular songs: whole rows by identifier, by their tags, the songs of one album or
// artist, an artist's albums, the per-artist counts, tag fingerprints and the title search.
class SongLookupQueries {
public:
    explicit SongLookupQueries(const DatabaseAccess& access) : access_(access) {}

    enum class SearchMatchMode {
        prefix,    // the title starts with the query
        substring, // the title contains the query
    };

    struct ArtistCounts {
        qint64 songCount = 0;
        qint64 albumCount = 0;
        bool operator==(const ArtistCounts& other) const = default;
    };

    using Fingerprint = std::function<QString(const std::optional<QString>& title,
                                              const std::optional<QString>& albumTitle,
                                              const std::optional<QString>& albumArtistName,
                                              const std::optional<QString>& artistName)>;

    // Every song identifier, ordered.
    std::vector<QString> allSongIDs() const;
    // Those of `ids` the library has songs by, each once, found by the identifiers' index: a few
    // names are looked up without reading every identifier.
    std::vector<QString> existingSongIDs(const std::vector<QString>& ids) const;
    // Whether some song's identifier begins with the ASCII `prefix`: one step into the identifiers' index.
    bool hasSongIDStartingWith(const QByteArray& prefix) const;
    bool songExists(const QString& id) const;
    std::optional<SongRecord> songRecord(const QString& id) const;
    // The rows of the listed songs, read in batches of `idBatchSize` identifiers in list order within
    // one snapshot; identifiers without a row add nothing.
    std::vector<SongRecord> songRecords(const std::vector<QString>& ids) const;
    // As songRecords, after dropping repeated identifiers.
    std::vector<SongRecord> songRecordsMatchingIDs(const std::vector<QString>& ids) const;

    // One song matching every given input, or none; none at once when no input is given. A strict pass
    // (ASCII case folded, the album artist preferred, the track artist only for songs without one) runs
    // first, then a relaxed one (every letter lower-cased, album artist else track artist).
    std::optional<SongRecord> findSongs(const std::optional<QString>& title, const std::optional<QString>& artist,
                                        const std::optional<QString>& albumTitle,
                                        std::optional<qint64> trackNumber) const;

    // The songs of a database-backed album, given the two halves of its album key (lower-cased title;
    // lower-cased album artist, or the lower-cased various-artists text for a compilation), by disc,
    // track and identifier.
    std::vector<SongRecord> songsInAlbumKey(const QString& lowercasedTitle, const QString& lowercasedArtist) const;

    // The songs whose resolved artist is exactly `artistName` (case-sensitive), by album title, disc,
    // track and identifier.
    std::vector<SongRecord> songsByResolvedArtist(const QString& artistName) const;

    // The albums of an album artist; the argument "__compilation__" gives the compilations. Ordered by
    // earliest release year (albums without one first), then title under NOCASE.
    std::vector<AlbumRow> albumRowsForArtist(const QString& artistName) const;

    // Per valid artist: its songs (compilation tracks included) and its albums (compilation tracks
    // excluded).
    QHash<QString, ArtistCounts> artistSongAndAlbumCounts() const;

    // The set of `fingerprint` over the tags of every song. A tag column holding something other than
    // text fails the operation (decodingFailed).
    QSet<QString> songFingerprints(const Fingerprint& fingerprint) const;

    // The title search: songs whose folded, lower-cased title starts with (prefix) or contains
    // (substring) the folded, lower-cased query, narrowed by an album title and an artist name (album
    // artist, else track artist) each contained in lower case when given. "%", "_" and "\" in the
    // inputs match themselves. No order, no limit.
    std::vector<SongRecord> songsMatchingAlbum(const QString& query, SearchMatchMode mode,
                                               const std::optional<QString>& albumTitle,
                                               const std::optional<QString>& artistName) const;
    // The same search answering the identifiers of the matching songs only, in the same row order:
    // callers that keep songs alive need not decode the rows they already hold.
    std::vector<QString> songIdsMatchingAlbum(const QString& query, SearchMatchMode mode,
                                              const std::optional<QString>& albumTitle,
                                              const std::optional<QString>& artistName) const;

private:
    const DatabaseAccess& access_;
};

} // namespace Tolva
