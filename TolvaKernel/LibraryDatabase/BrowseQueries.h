#pragma once

#include "TolvaKernel/LibraryDatabase/DatabaseAccess.h"
#include "TolvaKernel/LibraryDatabase/SongRecord.h"

#include <QString>
#include <QUrl>

#include <optional>
#include <functional>
#include <string_view>
#include <vector>

namespace Tolva {

// The listings from which the library builds its browse sections and song partitions. They order as
// the Unicode collations order in SQL; the long ones group and sort outside SQLite (SectionListings).
class BrowseQueries {
public:
    explicit BrowseQueries(const DatabaseAccess& access) : access_(access) {}

    struct SongSortKey {
        QString id;
        // Title, TAB, artist (album artist, else track artist), TAB, album title; empty text for absent.
        QString key;
        // The song's row: songs of equal order keys follow row order.
        qint64 rowid = 0;
        bool operator==(const SongSortKey& other) const = default;
    };
    // A song of songSortKeys with its stored order key: a list is ordered by order key (compared as
    // bytes), then by row.
    struct PlacedSongKey {
        SongSortKey song;
        QByteArray orderKey;
    };
    // The order key of a row, read in the same transaction; empty for a row that is gone.
    using OrderKeyOfRow = std::function<QByteArray(qint64 rowid)>;

    struct AlbumKeyAndTitle {
        QString albumKey;
        QString title;
        bool operator==(const AlbumKeyAndTitle& other) const = default;
    };

    struct AlbumKeyWithArtist {
        QString albumKey;
        // The display artist: the album artist, or the various-artists text as shown for a compilation.
        QString artistName;
        QString title;
        std::optional<int> releaseYear;
        bool operator==(const AlbumKeyWithArtist& other) const = default;
    };

    // Visible songs in title order (language sort prefix ignored), then artist, then album.
    std::vector<SongSortKey> songSortKeys() const;
    // The songs of songSortKeys in its order, each handed over as read: the UTF-8 bytes of its identifier
    // and key, valid during the call, so that a caller making its own texts makes no others first.
    using SortKeyVisitor = std::function<void(std::string_view id, std::string_view key, qint64 rowid)>;
    void forEachSongSortKey(const SortKeyVisitor& take) const;
    // For a list of songSortKeys brought up to date in place: the songs among `ids` it would list now,
    // in any order, handed to `place` with the order keys of any row, all in one read. False, without
    // calling `place`, when it would list no song at all (a hidden song without identifier hides all).
    bool placeSongs(const std::vector<QString>& ids,
                    const std::function<void(std::vector<PlacedSongKey> songs, const OrderKeyOfRow& orderKeyOf)>& place) const;
    // One entry per album key in title order (titles that collate alike by album key); hidden songs count.
    std::vector<AlbumKeyAndTitle> albumKeysSortedByTitle() const;
    // One entry per album key in display-artist order, then title; hidden songs count.
    std::vector<AlbumKeyWithArtist> albumKeysWithArtist() const;
    // Every valid artist that songs are attributed to, in sort order (names that collate alike by their
    // code units); hidden songs count.
    std::vector<QString> artistNames() const;
    // Every song that is a file, newest first.
    std::vector<SongRecord> recentlyAddedFileSongs() const;
    // Every song of the system music library.
    std::vector<SongRecord> systemLibrarySongs() const;
    // The songs stored for the given URLs: a URL inside the music folder is looked for by its decoded
    // path relative to the folder (the stored file name) and by its URL text; any other URL by its URL
    // text. Each song is listed once.
    std::vector<SongRecord> songRecordsMatchingAssetURLs(const std::vector<QUrl>& urls) const;
    // The URLs of every song that is a file, in table order (a relative file name inside the current
    // music folder, else the stored asset URL); rows that give no usable URL are skipped.
    std::vector<QUrl> allAssetURLs() const;

private:
    const DatabaseAccess& access_;
};

} // namespace Tolva
